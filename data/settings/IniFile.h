#pragma once
// Our own ini file reader and writer. The file is WIN1251 text; writing keeps every other line,
// comment, blank line and the line ends as they were, and changes only the keys written.
#include <QString>
#include <QStringList>

class TIniFile {
 public:
  TIniFile() = default;
  explicit TIniFile(const QString& path) { Load(path); }

  bool Load(const QString& path);  // a missing file is an empty one (true)
  bool Save() const;               // false when the file cannot be written
  QString Path() const { return path_; }

  // Sections and keys are compared without regard to case.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;  // bad text -> def
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
  }

 private:
  int FindSection(const QString& section) const;  // index of the "[section]" line or -1
  int SectionEnd(int header) const;                // index after its last line
  int FindKey(int header, const QString& key) const;

  QString path_;
  QStringList lines_;
  QString eol_ = QStringLiteral("\r\n");
};
