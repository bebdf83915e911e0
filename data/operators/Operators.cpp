#include "data/operators/Operators.h"

#include <algorithm>

#include "data/fb/Fb.h"
#include "platform/clock/Clock.h"

int32_t FindOper(fb::Transaction& tx, const QString& code,
                 const std::function<void(const QString&)>& diag) {
  // An empty field is stored as NULL and no stored code is longer than the column.
  if (code.isEmpty() || code.size() > TOperatorWidths::PswCode) return 0;
  try {
    fb::Query q(tx, QStringLiteral("select Id from Operators where PswCode=:Code"));
    q.SetString(QStringLiteral("Code"), code);
    q.Open();
    return q.Eof() ? 0 : q.Field(QStringLiteral("ID")).AsInt();
  } catch (const fb::Error& e) {
    if (diag) diag(QStringLiteral("FindOper except %1 %2").arg(dt::formatDateTime(Now()), e.Message()));
    return 0;
  }
}

OperatorsTable::OperatorsTable(fb::Transaction& tx, KeySource newKey)
    : tx_(tx), newKey_(std::move(newKey)) {}

void OperatorsTable::Open() {
  std::vector<TOperatorRow> rows;
  fb::Query q(tx_, QStringLiteral(
                       "select Id, PswCode, Surname, Name, LastName, Passport from Operators order by Id"));
  for (q.Open(); !q.Eof(); q.Next()) {
    TOperatorRow r;
    r.Id = q.Field(QStringLiteral("ID")).AsInt();
    r.PswCode = q.Field(QStringLiteral("PSWCODE")).AsString();
    r.Surname = q.Field(QStringLiteral("SURNAME")).AsString();
    r.Name = q.Field(QStringLiteral("NAME")).AsString();
    r.LastName = q.Field(QStringLiteral("LASTNAME")).AsString();
    r.Passport = q.Field(QStringLiteral("PASSPORT")).AsString();
    rows.push_back(std::move(r));
  }
  rows_ = std::move(rows);
}

TOperatorRow OperatorsTable::NewRow() {
  TOperatorRow r;
  r.Id = newKey_ ? newKey_() : 0;
  return r;
}

QString OperatorsTable::Validate(const TOperatorRow& row) {
  struct Check {
    const QString& text;
    int width;
    const char* caption;
  };
  const Check checks[] = {{row.PswCode, TOperatorWidths::PswCode, "Код"},
                          {row.Surname, TOperatorWidths::Surname, "Фамилия"},
                          {row.Name, TOperatorWidths::Name, "Имя"},
                          {row.LastName, TOperatorWidths::LastName, "Отчество"},
                          {row.Passport, TOperatorWidths::Passport, "Паспорт"}};
  if (row.Id <= 0) return QStringLiteral("Нет ключа записи");
  for (const Check& c : checks)
    if (c.text.size() > c.width)
      return QStringLiteral("Поле \"%1\": не более %2 символов").arg(QString::fromUtf8(c.caption)).arg(c.width);
  return {};
}

void OperatorsTable::Post(const TOperatorRow& row) {
  const QString why = Validate(row);
  if (!why.isEmpty()) throw fb::Error(why);
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TOperatorRow& r) { return r.Id == row.Id; });
  fb::Query q(tx_, it == rows_.end()
                       ? QStringLiteral("insert into Operators (Id, PswCode, Surname, Name, LastName, Passport) "
                                        "values (:Id, :PswCode, :Surname, :Name, :LastName, :Passport)")
                       : QStringLiteral("update Operators set PswCode=:PswCode, Surname=:Surname, Name=:Name, "
                                        "LastName=:LastName, Passport=:Passport where Id=:Id"));
  // An empty field is NULL, so a row without a code never matches a typed code.
  auto text = [&](const char* name, const QString& v) {
    if (v.isEmpty())
      q.SetNull(QString::fromLatin1(name));
    else
      q.SetString(QString::fromLatin1(name), v);
  };
  q.SetInt(QStringLiteral("Id"), row.Id);
  text("PswCode", row.PswCode);
  text("Surname", row.Surname);
  text("Name", row.Name);
  text("LastName", row.LastName);
  text("Passport", row.Passport);
  q.Execute();
  if (it == rows_.end()) {
    rows_.push_back(row);
  } else {
    *it = row;
  }
}

void OperatorsTable::Delete(int32_t id) {
  fb::Query q(tx_, QStringLiteral("delete from Operators where Id=:Id"));
  q.SetInt(QStringLiteral("Id"), id);
  q.Execute();
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const TOperatorRow& r) { return r.Id == id; }),
              rows_.end());
}

bool OperatorsTable::Close(QString* error) {
  try {
    if (tx_.Active()) tx_.Commit();
    return true;
  } catch (const fb::Error& e) {
    if (error) *error = e.Message();
    return false;
  }
}
