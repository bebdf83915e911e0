#include "comm/mail/MailDrop.h"

#include <QDir>
#include <QFile>

#include "platform/clock/Clock.h"
#include "platform/codepage/CodePage.h"
#include "platform/paths/ProgramFolder.h"

namespace {

const QString kErrorPrefix = QStringLiteral("Ошибка при создании e-mail сообщения. ");

QString OneLine(const QString& s) {
  QString out = s;
  out.remove(u'\r');
  out.remove(u'\n');
  return out;
}

bool WriteLines(QFile& f, const QList<QByteArray>& lines) {
  for (const QByteArray& line : lines)
    if (f.write(line) != line.size() || f.write("\r\n", 2) != 2) return false;
  return f.flush();
}

}  // namespace

QByteArray ToPagerText(const QString& text) {
  static const QString order = QStringLiteral("ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ");
  QString upper = text.toUpper();
  upper.replace(QChar(0x2116), u'N');
  QByteArray out;
  out.reserve(upper.size());
  for (QChar c : upper) {
    if (c.unicode() >= 0x0410 && c.unicode() <= 0x042F) {
      out += char(192 + order.indexOf(c));
    } else {
      out += ToWin1251(QString(c));
    }
  }
  return out;
}

TMailDrop::TMailDrop(const TSettings& settings, QString programFolder, EventTextFn eventText)
    : settings_(settings),
      programFolder_(std::move(programFolder)),
      eventText_(std::move(eventText)),
      lastForward_(Now()) {}

bool TMailDrop::Enabled() const { return !settings_.MailDir.trimmed().isEmpty(); }

QString TMailDrop::Folder() const {
  QString dir = settings_.MailDir.trimmed();
  dir.replace(u'\\', u'/');
  if (QDir::isRelativePath(dir)) dir = FolderPath(programFolder_, dir);
  return QDir::cleanPath(dir);
}

void TMailDrop::ReportError(const QString& text) {
  if (errorSink_) errorSink_(text);
}

bool TMailDrop::WriteMailFile(const QString& address, const QString& secondLine,
                              const QList<QByteArray>& body, QString* error, bool bodyApart) {
  if (!Enabled()) return true;
  const QString dir = Folder();
  const QString time = dt::format(Now(), QStringLiteral("HHmmss"));

  // Reserve a stem no file has: the .dml is created exclusively, the .txt too when used.
  QString stem;
  QFile dml, txt;
  QString reason;
  for (int tries = 0; tries < 1000 && stem.isEmpty(); ++tries) {
    const QString candidate = time + u'_' + QString::number(counter_++);
    dml.setFileName(dir + u'/' + candidate + QStringLiteral(".dml"));
    if (!dml.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (dml.exists()) continue;
      reason = dml.errorString() + QStringLiteral(": ") + dml.fileName();
      break;
    }
    if (bodyApart) {
      txt.setFileName(dir + u'/' + candidate + QStringLiteral(".txt"));
      if (!txt.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const bool taken = txt.exists();
        if (!taken) reason = txt.errorString() + QStringLiteral(": ") + txt.fileName();
        dml.close();
        dml.remove();
        if (taken) continue;
        break;
      }
    }
    stem = candidate;
  }
  if (stem.isEmpty() && reason.isEmpty()) reason = QStringLiteral("нет свободного имени файла в ") + dir;

  bool ok = !stem.isEmpty();
  if (ok) {
    QList<QByteArray> lines{ToWin1251(OneLine(address)), ToWin1251(OneLine(secondLine))};
    if (bodyApart) {
      ok = WriteLines(txt, body);
      if (!ok) reason = txt.errorString() + QStringLiteral(": ") + txt.fileName();
    } else {
      lines += body;
    }
    if (ok) {
      ok = WriteLines(dml, lines);
      if (!ok) reason = dml.errorString() + QStringLiteral(": ") + dml.fileName();
    }
    txt.close();
    dml.close();
    if (!ok) {
      if (bodyApart) txt.remove();
      dml.remove();
    }
  }
  if (!ok) {
    failing_ = true;
    if (error) *error = kErrorPrefix + reason;
    return false;
  }
  lastStem_ = stem;
  failing_ = false;
  retryShownWhileFailing_ = false;
  return true;
}

bool TMailDrop::WriteMailFile(const QString& address, const QString& secondLine,
                              const QStringList& body, QString* error, bool bodyApart) {
  QList<QByteArray> lines;
  for (const QString& line : body) lines += ToWin1251(line);
  return WriteMailFile(address, secondLine, lines, error, bodyApart);
}

bool TMailDrop::SendToPager(const QString& pagerNum, const QString& text, QString* error) {
  return WriteMailFile(settings_.PagerService, pagerNum, QList<QByteArray>{ToPagerText(text)}, error);
}

bool TMailDrop::SendMail(const QString& address, const QString& subject, const QString& text,
                         QString* error) {
  return WriteMailFile(address, subject, QList<QByteArray>{ToPagerText(text)}, error);
}

void TMailDrop::QueueForward(int32_t objNum, int32_t eventCode) {
  if (settings_.RetrEMail.isEmpty()) return;
  QByteArray line = QString::number(objNum).toLatin1() + ' ' + QByteArray::number(eventCode) + ' ' +
                    dt::format(Now(), QStringLiteral("dd.MM.yy HH:mm:ss")).toLatin1() + ';';
  if (eventText_) line += ToPagerText(eventText_(eventCode));
  forwardLines_ += line;
}

void TMailDrop::FlushForward() {
  if (settings_.RetrEMail.isEmpty()) return;
  const TDateTime now = Now();
  if (now - lastForward_ <= settings_.RetrmailPeriod * dt::kSecond) return;
  lastForward_ = now;
  QString error;
  if (!WriteMailFile(settings_.RetrEMail, QStringLiteral("VERSION1.0"), forwardLines_, &error)) {
    ReportError(error);  // the lines stay for the next period
    return;
  }
  forwardLines_.clear();
}

bool TMailDrop::SendPagerNotice(const QString& pagerNum, const QString& text) {
  return SendToPager(pagerNum, text, &lastNoticeError_);
}

bool TMailDrop::SendEMailNotice(const QString& address, const QString& text) {
  return SendMail(address, QString(), text, &lastNoticeError_);
}

void TMailDrop::ShowPagerRetry(const QString& pagerNum, const QString& text) {
  ReportError(lastNoticeError_.isEmpty() ? kErrorPrefix : lastNoticeError_);
  if (retryShownWhileFailing_ || !showRetry_) return;
  retryShownWhileFailing_ = true;
  showRetry_(pagerNum, text);
}
