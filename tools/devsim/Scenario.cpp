#include "tools/devsim/Scenario.h"

#include <QRegularExpression>

namespace devsim {

bool ParseDevice(const QString& name, Device* out) {
  static const struct {
    const char* name;
    Device d;
  } names[] = {{"sirtan", Device::Sirtan},       {"indicator", Device::Indicator},
               {"modrin", Device::Modrin},       {"contactid", Device::ContactId},
               {"virta", Device::Virta}};
  for (const auto& n : names)
    if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
      *out = n.d;
      return true;
    }
  return false;
}

QString DeviceName(Device d) {
  switch (d) {
    case Device::Sirtan: return QStringLiteral("sirtan");
    case Device::Indicator: return QStringLiteral("indicator");
    case Device::Modrin: return QStringLiteral("modrin");
    case Device::ContactId: return QStringLiteral("contactid");
    case Device::Virta: return QStringLiteral("virta");
  }
  return {};
}

namespace {

bool toInt(const QString& s, int64_t lo, int64_t hi, int* out) {
  bool ok = false;
  const qlonglong v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toLongLong(&ok, 16)
                                                                             : s.toLongLong(&ok, 10);
  if (!ok || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

// "OBJ CODE [level=N] [retr=N] [mark=N] [sc=N] [bytes=N]"
bool parseEvent(const QStringList& w, Action* a, QString* why) {
  if (w.size() < 3) {
    *why = QStringLiteral("expected object and event code");
    return false;
  }
  Event& e = a->event;
  if (!toInt(w[1], 0, 99999, &e.obj) || !toInt(w[2], 0, 999, &e.code)) {
    *why = QStringLiteral("bad object or event code");
    return false;
  }
  for (int i = 3; i < w.size(); ++i) {
    const int eq = w[i].indexOf(u'=');
    const QString key = w[i].left(eq).toLower(), value = w[i].mid(eq + 1);
    int v = 0;
    bool ok = eq > 0;
    if (ok && key == QLatin1String("level")) ok = toInt(value, 0, 255, &e.level);
    else if (ok && key == QLatin1String("retr")) ok = toInt(value, 0, 31, &e.retr);
    else if (ok && key == QLatin1String("mark")) ok = toInt(value, 0, 7, &e.mark);
    else if (ok && key == QLatin1String("sc")) ok = toInt(value, 0, 65535, &e.startCode);
    else if (ok && key == QLatin1String("bytes")) ok = toInt(value, 0, 12, &v), a->count = v;
    else ok = false;
    if (!ok) {
      *why = QStringLiteral("bad option ") + w[i];
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseScenario(const QString& text, Scenario* out, QString* error) {
  out->actions.clear();
  // A '#' comment runs to the end of its line (it may hold ';'); ';' separates commands.
  QStringList lines;
  for (QString physical : text.split(u'\n')) {
    if (const int hash = physical.indexOf(u'#'); hash >= 0) physical.truncate(hash);
    lines += physical.split(u';');
  }
  for (int n = 0; n < lines.size(); ++n) {
    const QString& line = lines[n];
    const QStringList w = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (w.isEmpty()) continue;
    Action a;
    QString why;
    const QString cmd = w[0].toLower();
    bool ok = true;
    if (cmd == QLatin1String("event") || cmd == QLatin1String("cut") ||
        cmd == QLatin1String("badtrailer") || cmd == QLatin1String("baddigit")) {
      a.kind = cmd == QLatin1String("event")        ? Action::Send
               : cmd == QLatin1String("cut")        ? Action::Cut
               : cmd == QLatin1String("badtrailer") ? Action::BadTrailer
                                                    : Action::BadDigit;
      a.count = -1;
      ok = parseEvent(w, &a, &why);
    } else if (cmd == QLatin1String("wait") && w.size() == 2) {
      a.kind = Action::Wait;
      a.seconds = w[1].toDouble(&ok);
      ok = ok && a.seconds >= 0 && a.seconds <= 86400;
    } else if (cmd == QLatin1String("noise") && w.size() == 2) {
      a.kind = Action::Noise;
      ok = toInt(w[1], 1, 4096, &a.count);
    } else if (cmd == QLatin1String("raw") && w.size() >= 2) {
      a.kind = Action::Raw;
      for (int i = 1; i < w.size() && ok; ++i) {
        int b = 0;
        ok = toInt(w[i], 0, 255, &b);
        a.bytes.append(char(b));
      }
    } else if (cmd == QLatin1String("line") && w.size() >= 2) {
      a.kind = Action::Line;
      a.bytes = line.trimmed().mid(4).trimmed().toUtf8();
    } else if (cmd == QLatin1String("level") && w.size() == 2) {
      a.kind = Action::Level;
      ok = toInt(w[1], 0, 255, &a.event.level);
    } else {
      ok = false;
      why = QStringLiteral("unknown action");
    }
    if (!ok) {
      if (error)
        *error = QStringLiteral("line %1: %2%3").arg(n + 1).arg(lines[n].trimmed(),
                                                              why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')');
      return false;
    }
    out->actions.push_back(a);
  }
  return true;
}

namespace {
QByteArray radioFrame(const Event& e, bool direct) {
  const int obj = e.obj & 0x7FFF;
  QByteArray f;
  f.append(char(((obj >> 8) & 0x0F) | (direct ? 0x10 : 0) | (((obj >> 12) & 7) << 5)));
  f.append(char(obj & 0xFF));
  f.append(char(e.code & 0xFF));
  f.append(char(e.level & 0xFF));
  if (!direct) f.append(char((e.retr & 31) | ((e.mark & 7) << 5)));
  return f;
}
}  // namespace

QByteArray SirtanFrame(const Event& e) { return radioFrame(e, e.retr < 0); }

QByteArray ContactIdFrame(const Event& e) { return radioFrame(e, true); }

QByteArray ModrinFrame(const Event& e, bool badTrailer, bool badDigit) {
  QByteArray f("\x02");
  QByteArray digits = QByteArray::number(e.obj % 100000).rightJustified(5, '0') +
                      QByteArray::number(e.code % 1000).rightJustified(3, '0');
  if (badDigit) digits[3] = 'x';
  f += digits;
  f += badTrailer ? QByteArray("\r\r\x04") : QByteArray("\r\n\x04");
  return f;
}

QByteArray FrameFor(Device d, const Event& e) {
  switch (d) {
    case Device::Modrin: return ModrinFrame(e);
    case Device::ContactId: return ContactIdFrame(e);
    default: return SirtanFrame(e);
  }
}

uint32_t VirtaFrameWord(const Event& e) {
  Event relayed = e;
  if (relayed.retr < 0) relayed.retr = 0;
  const QByteArray f = radioFrame(relayed, e.retr < 0);
  const QByteArray r = radioFrame(relayed, false);
  return uint8_t(f[0]) | uint32_t(uint8_t(f[1])) << 8 | uint32_t(uint8_t(f[2])) << 16 |
         uint32_t(uint8_t(r[4])) << 24;
}

}  // namespace devsim
