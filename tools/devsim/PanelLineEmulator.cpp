#include "tools/devsim/PanelLineEmulator.h"

#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <vector>

#include "platform/serial/PtyPair.h"
#include "platform/serial/SerialPort.h"
#include "tools/devsim/Player.h"

namespace devsim {

QStringList PanelLineReplies(QByteArray* pending) {
  QStringList out;
  while (pending->size() >= 2) {
    const uint8_t a = uint8_t(pending->at(0)), b = uint8_t(pending->at(1));
    pending->remove(0, 2);
    out << (a == 0 && b == 0 ? QStringLiteral("keepalive") : QStringLiteral("ack %1 %2").arg(a).arg(b));
  }
  return out;
}

namespace {

struct PanelAction {
  enum Kind { Bytes, Wait } kind = Bytes;
  QByteArray bytes;
  double gap = 0;      // seconds between the bytes
  double seconds = 0;  // Wait
};

bool byteValue(const QString& s, uint8_t* out) {
  bool ok = false;
  const int v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
  if (!ok || v < 0 || v > 255) return false;
  *out = uint8_t(v);
  return true;
}

// "frame P E PART [gap=S] [bytes=N]", "raw B ... [gap=S]", "wait S"
bool parse(const QStringList& w, PanelAction* a, QString* why) {
  const QString verb = w.value(0).toLower();
  if (verb == QLatin1String("wait")) {
    bool ok = false;
    a->kind = PanelAction::Wait;
    a->seconds = w.value(1).toDouble(&ok);
    if (!ok || a->seconds < 0) *why = QStringLiteral("bad seconds");
    return ok && a->seconds >= 0;
  }
  if (verb != QLatin1String("frame") && verb != QLatin1String("raw")) {
    *why = QStringLiteral("unknown action");
    return false;
  }
  int cut = -1;
  for (int i = 1; i < w.size(); ++i) {
    if (w[i].contains(u'=')) {
      const QString key = w[i].section(u'=', 0, 0).toLower(), value = w[i].section(u'=', 1);
      bool ok = false;
      if (key == QLatin1String("gap")) a->gap = value.toDouble(&ok);
      else if (key == QLatin1String("bytes")) cut = value.toInt(&ok);
      if (!ok || a->gap < 0 || a->gap > 60) {
        *why = QStringLiteral("bad option ") + w[i];
        return false;
      }
      continue;
    }
    uint8_t b = 0;
    if (!byteValue(w[i], &b)) {
      *why = QStringLiteral("bad byte ") + w[i];
      return false;
    }
    a->bytes.append(char(b));
  }
  if (verb == QLatin1String("frame") && a->bytes.size() != 3) {
    *why = QStringLiteral("a frame is panel, event and partition");
    return false;
  }
  if (cut >= 0) a->bytes.truncate(cut);
  return true;
}

}  // namespace

int RunPanelLine(const QStringList& args, QTextStream& out, QTextStream& err) {
  QString text, link;
  bool exitWhenDone = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1String("--scenario") && hasValue) {
      QFile f(args[++i]);
      if (!f.open(QIODevice::ReadOnly)) {
        err << "cannot read " << f.fileName() << ": " << f.errorString() << Qt::endl;
        return 1;
      }
      text += QString::fromUtf8(f.readAll()) + u'\n';
    } else if (a == QLatin1String("--do") && hasValue) {
      text += args[++i] + u'\n';
    } else if (a == QLatin1String("--link") && hasValue) {
      link = args[++i];
    } else if (a == QLatin1String("--exit")) {
      exitWhenDone = true;
    } else {
      err << "usage: devsim panels [--scenario FILE] [--do \"ACTIONS\"] [--link PATH] [--exit]" << Qt::endl;
      return 2;
    }
  }
  std::vector<PanelAction> actions;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[\\n;]")))) {
    const QString line = raw.section(u'#', 0, 0).simplified();
    if (line.isEmpty()) continue;
    PanelAction a;
    QString why;
    if (!parse(line.split(u' '), &a, &why)) {
      err << "scenario: \"" << line << "\": " << why << Qt::endl;
      return 1;
    }
    actions.push_back(a);
  }

  serial::PtyPair pty;
  if (!pty.Open()) {
    err << pty.ErrorString() << Qt::endl;
    return 1;
  }
  if (!link.isEmpty()) {
    QFile::remove(link);
    if (!QFile::link(pty.SlavePath(), link)) {
      err << "cannot make the link " << link << Qt::endl;
      return 1;
    }
  }
  out << "panels " << pty.SlavePath() << Qt::endl;
  QByteArray pending;
  // Waits `ms`, printing what the console sends meanwhile.
  auto service = [&](int ms) {
    const int64_t deadline = serial::monotonicMs() + ms;
    for (;;) {
      const int64_t left = deadline - serial::monotonicMs();
      if (left <= 0 || Player::stopRequested) return;
      uint8_t buf[64];
      const int n = pty.Read(buf, sizeof buf, int(std::min<int64_t>(left, 50)));
      if (n > 0) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        for (const QString& r : PanelLineReplies(&pending)) out << r << Qt::endl;
      }
    }
  };
  out << "waiting for the console" << Qt::endl;
  while (!pty.PeerOpen() && !Player::stopRequested) usleep(50 * 1000);
  out << "console opened the port" << Qt::endl;
  service(300);  // the console empties the port as it opens it
  for (const PanelAction& a : actions) {
    if (Player::stopRequested) break;
    if (a.kind == PanelAction::Wait) {
      service(int(a.seconds * 1000));
      continue;
    }
    for (int i = 0; i < a.bytes.size(); ++i) {
      if (i > 0 && a.gap > 0) service(int(a.gap * 1000));
      pty.Write(reinterpret_cast<const uint8_t*>(a.bytes.constData() + i), 1);
    }
    out << "sent " << a.bytes.toHex(' ') << Qt::endl;
    service(30);
  }
  out << "done" << Qt::endl;
  while (!exitWhenDone && !Player::stopRequested) service(200);
  if (!link.isEmpty()) QFile::remove(link);
  return 0;
}

}  // namespace devsim
