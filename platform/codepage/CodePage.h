#pragma once
// The one code-page converter: QString <-> the single-byte code pages of the stored formats
// (WIN1251 for files and network lines, CP866 for the line printer, KOI8-R for pager texts).
// Tables are built once through glibc iconv; characters a page lacks become '?'.
#include <QByteArray>
#include <QString>

enum class CodePage { Win1251, Cp866, Koi8r };

QByteArray EncodeText(const QString& text, CodePage page);
QString DecodeText(const QByteArray& bytes, CodePage page);
QString DecodeText(const char* data, int size, CodePage page);

inline QByteArray ToWin1251(const QString& s) { return EncodeText(s, CodePage::Win1251); }
inline QString FromWin1251(const QByteArray& b) { return DecodeText(b, CodePage::Win1251); }
