// The import window offscreen: the import runs while the window keeps handling events, the
// step is shown as it goes, and the result is shown at the end.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/import/forms/ImportForm.h"
#include "tests/data/DataFixture.h"
#include "tests/support/WidgetsTestApp.h"

namespace {

class ImportForm : public DataFixture {
 protected:
  static void SetUpTestSuite() {
    testsupport::EnsureWidgetsApp();
  }
};

TEST_F(ImportForm, RunsOnAWorkerAndShowsTheResult) {
  Connect();
  {
    fb::Database src;
    src.SetName(Path("src.gdb"));
    src.SetCredentials("SYSDBA", Settings().DbPassword);
    src.Create();
    fb::Transaction tx(src, fb::TxMode::ReadCommitted);
    fb::ExecSql(tx, "create table FIRMS (ID integer not null primary key, NAME varchar(25), ADDRESS varchar(25), "
                    "INN varchar(12))");
    tx.CommitAndRestart();
    fb::ExecSql(tx, "insert into FIRMS values (9, 'Ф', null, null)");
    tx.Commit();
  }
  TFImport form(dm->InternalDatabase.Name(), "SYSDBA", Settings().DbPassword,
                [this] { dm->SelForUpdTransaction.Commit(); });
  QString shown;
  bool complete = true;
  form.ShowResult = [&](QWidget*, const QString& text, bool c) {
    shown = text;
    complete = c;
  };
  form.show();
  EXPECT_EQ(form.windowTitle(), "Импорт данных");
  EXPECT_TRUE(form.lblImporting->isHidden());
  form.EFilename->setText(Path("src.gdb"));
  bool finished = false;
  QObject::connect(&form, &TFImport::Finished, [&] { finished = true; });
  form.BImport->click();
  EXPECT_TRUE(form.Running());
  EXPECT_FALSE(form.lblImporting->isHidden());
  EXPECT_FALSE(form.BImport->isEnabled());
  // The window keeps handling events while the worker copies.
  while (!finished) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.lblImporting->isHidden());
  EXPECT_TRUE(form.BImport->isEnabled());
  EXPECT_FALSE(complete);  // most tables are missing in this source
  EXPECT_TRUE(shown.contains("Фирмы: перенесено строк 1, не перенесено 0")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Не удается перенести Страницы отображения: "));
  EXPECT_EQ(Count("select count(*) from firms where id=9"), 1);
  form.grab().save(QString(SIRTAN_TEST_BIN_DIR) + "/../tests/import_window.png");
}

}  // namespace
