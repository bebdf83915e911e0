#include "core/alarms/SpokenNumber.h"

namespace {

QString waveName(const QString& name) { return QStringLiteral("sounds/") + name + QStringLiteral(".wav"); }

void speakGroup(const QString& g, QStringList& out) {
  if (g.isEmpty()) return;
  if (g.startsWith(QLatin1Char('0'))) {
    out << waveName(QStringLiteral("0"));
    speakGroup(g.mid(1), out);
    return;
  }
  if (g.size() == 2 && g.startsWith(QLatin1Char('1'))) {  // 10..19 have files of their own
    out << waveName(g);
    return;
  }
  const int len = int(g.size());
  for (int i = 0; i < len; ++i) {
    if (g[i] == QLatin1Char('0')) continue;
    out << waveName(QString(g[i]) + QString(len - i - 1, QLatin1Char('0')));
  }
}

}  // namespace

QStringList SpokenNumberFiles(int n) {
  QStringList files;
  if (n < 1) return files;
  const QString t = QString::number(n);
  speakGroup(t.left(2), files);
  speakGroup(t.mid(2), files);
  return files;
}
