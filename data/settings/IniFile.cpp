#include "data/settings/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include "platform/codepage/CodePage.h"

bool TIniFile::Load(const QString& path) {
  path_ = path;
  lines_.clear();
  QFile f(path);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString text = FromWin1251(f.readAll());
  eol_ = text.contains(QStringLiteral("\r\n")) || !text.contains(u'\n') ? QStringLiteral("\r\n")
                                                                         : QStringLiteral("\n");
  lines_ = text.split(eol_);
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
  return true;
}

bool TIniFile::Save() const {
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QString text = lines_.join(eol_);
  if (!lines_.isEmpty()) text += eol_;
  f.write(ToWin1251(text));
  return f.commit();
}

static QString sectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.startsWith(u'[') && t.endsWith(u']')) return t.mid(1, t.size() - 2).trimmed();
  return QString();
}

int TIniFile::FindSection(const QString& section) const {
  for (int i = 0; i < lines_.size(); ++i) {
    const QString t = lines_[i].trimmed();
    if (t.startsWith(u'[') && sectionName(t).compare(section, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

int TIniFile::SectionEnd(int header) const {
  int i = header + 1;
  while (i < lines_.size() && !lines_[i].trimmed().startsWith(u'[')) ++i;
  // Keep trailing blank lines of the section after a new key.
  while (i > header + 1 && lines_[i - 1].trimmed().isEmpty()) --i;
  return i;
}

int TIniFile::FindKey(int header, const QString& key) const {
  for (int i = header + 1; i < lines_.size() && !lines_[i].trimmed().startsWith(u'['); ++i) {
    const int eq = lines_[i].indexOf(u'=');
    if (eq < 0 || lines_[i].trimmed().startsWith(u';')) continue;
    if (lines_[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int header = FindSection(section);
  if (header < 0) return def;
  const int line = FindKey(header, key);
  if (line < 0) return def;
  return lines_[line].mid(lines_[line].indexOf(u'=') + 1).trimmed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  bool ok = false;
  const QString text = ReadString(section, key, QString());
  const int v = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                    ? text.mid(2).toInt(&ok, 16)
                    : text.toInt(&ok);
  return ok ? v : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  int header = FindSection(section);
  if (header < 0) {
    if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
    lines_ << u'[' + section + u']';
    header = lines_.size() - 1;
  }
  const int line = FindKey(header, key);
  if (line >= 0) {
    const QString old = lines_[line];
    lines_[line] = old.left(old.indexOf(u'=') + 1) + value;
  } else {
    lines_.insert(SectionEnd(header), key + u'=' + value);
  }
}
