#include "views/reports/forms/CalcWorkingForm.h"

#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "data/db/MainData.h"
#include "platform/clock/Clock.h"
#include "views/reports/RtfWriter.h"

namespace {
const QString kCaption = QStringLiteral("Расчет времени работы");
const QString kTitleFont = QStringLiteral("Times New Roman Cyr");

int PointsOf(const TWorkingText& t, int line) {
  for (int i : t.TitleLines)
    if (i == line) return 16;
  for (int i : t.SubtitleLines)
    if (i == line) return 12;
  return 0;
}
}  // namespace

TFCalcWorking::TFCalcWorking(TWorkingTimeCalc& calc, IDataMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), calc_(calc), messages_(messages) {
  setWindowTitle(kCaption);
  resize(480, 420);
  eObj = new QLineEdit(this);
  eTarif = new QLineEdit(QStringLiteral("1"), this);
  auto* period = new QGroupBox(QStringLiteral("Период"), this);
  dtpSince = new QDateEdit(period);
  dtpTill = new QDateEdit(period);
  for (QDateEdit* d : {dtpSince, dtpTill}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    d->setDate(dt::toQDate(Today()));
  }
  auto* pl = new QHBoxLayout(period);
  pl->addWidget(new QLabel(QStringLiteral("С"), period));
  pl->addWidget(dtpSince);
  pl->addWidget(new QLabel(QStringLiteral("По"), period));
  pl->addWidget(dtpTill);
  bCalc = new QPushButton(QStringLiteral("Рассчитать"), this);
  bWriteFile = new QPushButton(QStringLiteral("Запись в файл"), this);
  RE = new QTextEdit(this);
  RE->setReadOnly(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Объект"), this), 0, 0);
  fields->addWidget(eObj, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Тариф за час"), this), 1, 0);
  fields->addWidget(eTarif, 1, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(bCalc);
  buttons->addWidget(bWriteFile);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(fields);
  top->addWidget(period);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(RE, 1);

  connect(bCalc, &QPushButton::clicked, this, &TFCalcWorking::bCalcClick);
  connect(bWriteFile, &QPushButton::clicked, this, &TFCalcWorking::bWriteFileClick);
  AskSaveFile = [this] {
    QFileDialog d(this, QString(), QString(), QStringLiteral("rtf files (*.rtf);;Text files (*.txt)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("rtf"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                        : QString();
  };
}

void TFCalcWorking::ShowWorkingTime(int32_t code) {
  eObj->setText(QString::number(code));
  bCalcClick();
  show();
  raise();
  activateWindow();
}

void TFCalcWorking::bCalcClick() {
  TWorkingText out;
  QString error;
  if (!calc_.Calculate(eObj->text(), eTarif->text(), dt::fromQDate(dtpSince->date()),
                       dt::fromQDate(dtpTill->date()), &out, &error)) {
    messages_.ShowMessageBox(TBoxKind::Error, kCaption, error);
    return;
  }
  shown_ = std::move(out);
  PutText();
}

void TFCalcWorking::PutText() {
  RE->clear();
  QTextCursor cur(RE->document());
  const QFont base = RE->font();
  for (int i = 0; i < shown_.Lines.size(); ++i) {
    if (i) cur.insertBlock();
    QTextCharFormat f;
    const int points = PointsOf(shown_, i);
    QFont font = base;
    if (points) {
      font = QFont(kTitleFont);
      font.setPointSize(points);
    }
    f.setFont(font);
    cur.insertText(shown_.Lines[i], f);
  }
}

bool TFCalcWorking::WriteFile(const QString& path, QString* error) const {
  QByteArray bytes;
  if (QFileInfo(path).suffix().toUpper() == QStringLiteral("RTF")) {
    TRtfWriter w(RE->font().family(), RE->font().pointSize() > 0 ? RE->font().pointSize() : 10);
    for (int i = 0; i < shown_.Lines.size(); ++i) {
      const int points = PointsOf(shown_, i);
      w.AddParagraph(shown_.Lines[i], points ? kTitleFont : QString(), points);
    }
    bytes = w.Document();
  } else {
    bytes = (RE->toPlainText() + u'\n').toUtf8();
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

void TFCalcWorking::bWriteFileClick() {
  const QString path = AskSaveFile ? AskSaveFile() : QString();
  if (path.isEmpty()) return;
  QString error;
  if (!WriteFile(path, &error)) messages_.ShowMessageBox(TBoxKind::Error, kCaption, error);
}
