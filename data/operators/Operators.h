#pragma once
// Operators: finding an operator by the code he types, and the rows of the operator list
// editor (table OPERATORS).
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace fb {
class Transaction;
}

// The operator id for a code (PSWCODE compared exactly by the database; the first row the
// database returns wins), 0 when none. A database error goes to `diag` as
// "FindOper except <time> <message>" and gives 0. The code itself is never reported.
int32_t FindOper(fb::Transaction& tx, const QString& code,
                 const std::function<void(const QString&)>& diag = {});

struct TOperatorRow {
  int32_t Id = 0;
  QString PswCode;   // "Код", up to 5 characters
  QString Surname;   // "Фамилия", 15
  QString Name;      // "Имя", 15
  QString LastName;  // "Отчество", 20
  QString Passport;  // "Паспорт", 10
};

// Column widths of OPERATORS, for the editor's fields.
struct TOperatorWidths {
  static constexpr int PswCode = 5, Surname = 15, Name = 15, LastName = 20, Passport = 10;
};

// The operator list editor's table: every change goes to the database at once in the given
// transaction (SelForUpdTransaction), which Close() commits. Errors throw fb::Error.
class OperatorsTable {
 public:
  using KeySource = std::function<int32_t()>;  // NewKey of the data module
  OperatorsTable(fb::Transaction& tx, KeySource newKey);

  void Open();  // reads every row, in Id order
  const std::vector<TOperatorRow>& Rows() const { return rows_; }

  // A new row with a fresh Id, not yet stored.
  TOperatorRow NewRow();
  // Stores a row (insert when its Id is not in the table, update otherwise). A text longer
  // than its column is refused with an error before anything is written.
  void Post(const TOperatorRow& row);
  void Delete(int32_t id);
  // Commits the transaction when active. Never throws; false when the commit failed.
  bool Close(QString* error = nullptr);

  // Why a row cannot be stored, or empty.
  static QString Validate(const TOperatorRow& row);

 private:
  fb::Transaction& tx_;
  KeySource newKey_;
  std::vector<TOperatorRow> rows_;
};
