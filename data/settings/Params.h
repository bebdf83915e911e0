#pragma once
// The stored settings: table PARAMVALUES (56 numbered parameters) and the ini file "sirtan.ini".
// Everything else reads the settings record (core/settings), never the table.
#include <QHash>
#include <QString>

#include "platform/clock/DateTime.h"

class TIniFile;
class TMainDM;
struct TSettings;
namespace fb {
class Transaction;
}

constexpr int kParamCount = 56;

// A snapshot of PARAMVALUES read in one go; the typed readers fall back to their defaults.
class TParamTable {
 public:
  void Open(fb::Transaction& tx);
  // The value of the first row with that ParamId, or def when there is none.
  QString GetParamValue(int id, const QString& def) const;
  bool ReadParamBool(int id, bool def) const;        // true exactly for "1"
  int32_t ReadParamInt(int id, int32_t def) const;   // def when the text is not an integer
  double ReadParamTime(int id, double def) const;    // "H:mm:ss"; def when malformed

 private:
  QHash<int, QString> values_;
};

// Time of day as stored ("H:mm:ss", rounded to whole seconds).
QString ParamTimeText(double dayFraction);

// Fills the data module's settings record from the table of its main database.
void ReadParams(TMainDM& dm);
// Reads a settings record from an open table (no database access).
void ReadParamsFrom(const TParamTable& table, TSettings& settings);

// Replaces the table's content with the 56 current values in one transaction; on any error
// the transaction is rolled back (the old rows stay) and false is returned.
bool WriteParams(TMainDM& dm);

// Appends one row (ParamId, ParamValue) in the transaction.
void PutParamValue(fb::Transaction& tx, int id, const QString& text);
void PutParamBool(fb::Transaction& tx, int id, bool value);

// [Database] ExtLogFile, Password, ChiefPassword; [Zentar_Device] DeviceType;
// [Sirtan_Speed] ComPortSpeed.
void ReadIniSettings(const TIniFile& ini, TSettings& settings);
// Writes the two integer keys from the current flags (OK of the parameters dialog).
void WriteIniSettings(TIniFile& ini, const TSettings& settings);
QString IniFilePath(const QString& programFolder);  // program folder + "sirtan.ini"
