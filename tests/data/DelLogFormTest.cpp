// The deletion dialog of the object log, offscreen, on a real database.
#include <QApplication>
#include <QDateEdit>
#include <QPushButton>

#include "data/forms/DelLogForm.h"
#include "data/objectlog/ObjectLog.h"
#include "tests/data/DataFixture.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

class DelLogForm : public DataFixture {
 protected:
  static void SetUpTestSuite() {
    testsupport::EnsureWidgetsApp();
  }
};

TEST_F(DelLogForm, DeletesThroughThePickedDayAndTellsTheOutcome) {
  Connect();
  Settings().LogType = 1;
  for (int day : {3, 4, 5}) {
    TDeviceMsg m;
    m.MsgDate = dt::encodeDate(2024, 3, day) + dt::encodeTime(10, 0, 0);
    m.MsgCode = 1;
    WriteObjectLog(*dm, m, false, false);
  }
  TFDelLog form(*dm);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Удалить сообщения"));
  EXPECT_EQ(form.dtpSince->date(), QDate(2024, 3, 4));  // yesterday
  form.bDelete->click();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Операция успешно завершена"));
  EXPECT_EQ(Count("select count(*) from objectlog where msgdate >= '05.03.2024'"), 2);  // the 5th: start record too
  EXPECT_EQ(Count("select count(*) from objectlog where msgdate < '05.03.2024'"), 0);

  dm->Disconnect();
  form.bDelete->click();
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[1].Kind, TBoxKind::Error);
  EXPECT_EQ(boxes.Boxes[1].Text, QStringLiteral("Неуспешное завершение операции"));
}

}  // namespace
