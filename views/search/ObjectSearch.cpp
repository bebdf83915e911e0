/*
 * Builds and runs the object search, and carries out card commands over a typed list of object
 * codes. BuildSearchQuery walks kConditions in table order: each non-empty field adds a where/and
 * clause and a named parameter. RunObjectSearch binds those parameters by their QVariant type and
 * turns the Code and Name rows into report lines. TMultiObjectOperation::Apply parses the code
 * list and checks the count, the login and the right. Only then does it call the target once per
 * matching card index.
 */
#include "views/search/ObjectSearch.h"

#include "core/records/Classify.h"
#include "data/fb/Fb.h"
#include "views/objectlog/ObjectList.h"

namespace {

// Pairs a member pointer into TSearchFields with its fixed SQL clause and the parameter bound
// there, so user text reaches the query only as a parameter value.
struct TCondition {
  QString TSearchFields::*Field;
  const char* Condition;
  const char* Param;
};

// Table order; the texts are fixed, only the values come from the user.
const TCondition kConditions[] = {
    {&TSearchFields::Addr, "Address like :Address", "Address"},
    {&TSearchFields::MainWay, "MainWay like :MainWay", "MainWay"},
    {&TSearchFields::SMS, "SMSs like :SMSs", "SMSs"},
    {&TSearchFields::Notes, "Notes like :Notes", "Notes"},
    {&TSearchFields::MOL, "MOL like :MOL", "MOL"},
    {&TSearchFields::Zentar, "Zentar_phone like :Zentar_phone", "Zentar_phone"},
    {&TSearchFields::ObjOwner, "ObjOwner like :ObjOwner", "ObjOwner"},
    {&TSearchFields::EMail, "e_mail_addr like :e_mail_addr", "e_mail_addr"},
    {&TSearchFields::Pager, "Pager_Num like :Pager_Num", "Pager_Num"},
    {&TSearchFields::Firm, "Firm_Id in (select id from firms where name like :fname)", "fName"},
    {&TSearchFields::Root, "RootCode=:RootCode", "RootCode"},
};

}  // namespace

// Example: Addr "Lenina" and Root " 12 " give "select Code, Name from objects\nwhere Address like
// :Address\nand RootCode=:RootCode\norder by code", with Address="%Lenina%" and RootCode=12. With
// every field empty there is no where clause, and all objects are selected. *query is written only
// on success.
bool BuildSearchQuery(const TSearchFields& fields, TSearchQuery* query, QString* error) {
  TSearchQuery q;
  q.Sql = QStringLiteral("select Code, Name from objects");
  bool first = true;
  for (const TCondition& c : kConditions) {
    const QString& text = fields.*c.Field;
    if (text.isEmpty()) continue;
    QVariant value;
    // Root is the one exact-match field. Its text is trimmed, so surrounding spaces pass. A
    // non-integer aborts the whole build and leaves *query untouched.
    if (c.Field == &TSearchFields::Root) {
      bool ok = false;
      const int root = text.trimmed().toInt(&ok);
      if (!ok) {
        if (error) *error = QStringLiteral("'%1' не является целым числом").arg(text);
        return false;
      }
      // Stored as qint64 so that RunObjectSearch sees LongLong and binds it as an integer.
      value = qint64(root);
    } else {
      // Percent signs on both sides make LIKE a substring match.
      value = u'%' + text + u'%';
    }
    q.Sql += u'\n' + QString::fromLatin1(first ? "where " : "and ") + QString::fromLatin1(c.Condition);
    q.Params.emplace_back(QString::fromLatin1(c.Param), value);
    first = false;
  }
  q.Sql += QStringLiteral("\norder by code");
  *query = std::move(q);
  return true;
}

// *lines is replaced only on success. Any std::exception while preparing, binding or fetching
// becomes the error text.
bool RunObjectSearch(fb::Transaction& tx, const TSearchFields& fields, QStringList* lines, QString* error) {
  TSearchQuery query;
  if (!BuildSearchQuery(fields, &query, error)) return false;
  QStringList out;
  try {
    fb::Query q(tx, query.Sql);
    for (const auto& [name, value] : query.Params) {
      // Mirrors BuildSearchQuery: only the Root value is a qint64, and every other value is bound
      // as a string.
      if (value.typeId() == QMetaType::LongLong)
        q.SetInt(name, value.toLongLong());
      else
        q.SetString(name, value.toString());
    }
    int rows = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
      out << QStringLiteral("Объект: ") + q.Field(QStringLiteral("Code")).AsString() + QStringLiteral("   ") +
                 q.Field(QStringLiteral("Name")).AsString();
      ++rows;
    }
    q.Close();
    // The rule and the count are added even for zero rows, giving "Всего найдено объектов: 0".
    out << QStringLiteral("---------------------") << QStringLiteral("Всего найдено объектов: %1").arg(rows);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  *lines = std::move(out);
  return true;
}

// Indexed by the enum value, so this array and the one in MultiOpRight must stay in TMultiOp
// order. The combo box fills its items from these names by index.
QString MultiOpName(TMultiOp op) {
  static const char* const names[kMultiOpCount] = {
      "Показать карточку", "Редактировать карточку", "Удалить карточку", "Печать карточки",
      "Принять на ПЦН", "Снять с ПЦН", "Использовать только для SMS",
      "Отменить использование только для SMS"};
  return QString::fromUtf8(names[static_cast<int>(op)]);
}

QString MultiOpRight(TMultiOp op) {
  static const char* const rights[kMultiOpCount] = {
      "ShowCardPopup", "EditCardPopup", "DeleteCardPopup", "iPrintCard",
      "DoProtection", "UndoProtection", "SetSMSOnly", "UndoSMSOnly"};
  return QString::fromLatin1(rights[static_cast<int>(op)]);
}

// The checks run in order: parse error, empty list, the single-object rule, then login and right.
// The first one that fails gives one warning, and no card is touched.
void TMultiObjectOperation::Apply(TMultiOp op, const QString& text) {
  QString parseError;
  const std::vector<int32_t> codes = ParseObjectList(text, &parseError);
  if (!parseError.isEmpty()) return target_.Warning(parseError);
  if (codes.empty()) return target_.Warning(QStringLiteral("Не указаны объекты"));
  const int index = static_cast<int>(op);
  // Relies on the enum numbering, where ShowCard..PrintCard are 0..3. For example, EditCard with
  // "5,7" only warns.
  if (index <= 3 && codes.size() != 1)
    return target_.Warning(QStringLiteral("Эта операция выполняется только над одним объектом"));
  if (!connected_() || !allowed_(MultiOpRight(op)))
    return target_.Warning(QStringLiteral("Недостаточно прав для выполнения данной операции"));

  // Operations 0..5 act on the card index that FindCard returns for each code. Codes with no card
  // are skipped without a warning.
  if (index <= 5) {
    for (int32_t code : codes) {
      const int i = FindCard(cards_, code);
      if (i < 0) continue;  // no card: nothing happens
      switch (op) {
        case TMultiOp::ShowCard: target_.ShowCard(i); break;
        case TMultiOp::EditCard: target_.EditCard(i); break;
        case TMultiOp::DeleteCard: target_.DeleteCard(i); break;
        case TMultiOp::PrintCard: target_.PrintCard(i); break;
        case TMultiOp::AcceptOnConsole: target_.AcceptOnConsole(i); break;
        case TMultiOp::RemoveFromConsole: target_.RemoveFromConsole(i); break;
        default: break;
      }
    }
    return;
  }
  // Every card that shares a code (cards of different start codes).
  std::vector<int> hits;
  // The SMS-only operations reach every card carrying the code, not only one. All indices are
  // collected before any target call. A code typed twice is collected twice.
  for (int32_t code : codes)
    for (int i = 0; i < static_cast<int>(cards_.size()); ++i)
      if (cards_[i].Code == code) hits.push_back(i);
  // Past index 5 only values 6 and 7 remain, so anything that is not SetSmsOnly here is
  // UndoSmsOnly.
  for (int i : hits) op == TMultiOp::SetSmsOnly ? target_.SetSmsOnly(i) : target_.UndoSmsOnly(i);
}
