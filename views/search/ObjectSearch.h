#pragma once
// "Поиск объектов": a query over the objects' descriptive fields, each filled field adding one
// parameterised condition; and "Операции над карточками": one card command over a code list.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

#include "core/records/Card.h"

namespace fb {
class Transaction;
}

// The eleven search fields, in the order their conditions are added.
struct TSearchFields {
  QString Addr, MainWay, SMS, Notes, MOL, Zentar, ObjOwner, EMail, Pager, Firm, Root;
};

struct TSearchQuery {
  QString Sql;
  std::vector<std::pair<QString, QVariant>> Params;  // name without ":", value (QString or qint64)
};

// False with the reason when the root transmitter field is not an integer.
bool BuildSearchQuery(const TSearchFields& fields, TSearchQuery* query, QString* error);

// Runs the search: "Объект: <code>   <name>" per row, a rule line and the count.
// False with the reason for a bad root field or a database error.
bool RunObjectSearch(fb::Transaction& tx, const TSearchFields& fields, QStringList* lines, QString* error);

// The operations of the multi-object window, by item index.
enum class TMultiOp {
  ShowCard = 0,
  EditCard = 1,
  DeleteCard = 2,
  PrintCard = 3,
  AcceptOnConsole = 4,
  RemoveFromConsole = 5,
  SetSmsOnly = 6,
  UndoSmsOnly = 7,
};
constexpr int kMultiOpCount = 8;
QString MultiOpName(TMultiOp op);
// The card popup command whose right an operation needs.
QString MultiOpRight(TMultiOp op);

// What the operations act through.
class IMultiOpTarget {
 public:
  virtual ~IMultiOpTarget() = default;
  virtual void Warning(const QString& text) = 0;
  virtual void ShowCard(int cardIndex) = 0;    // card editor, read-only
  virtual void EditCard(int cardIndex) = 0;    // card editor
  virtual void DeleteCard(int cardIndex) = 0;  // from the database, the board and Cards
  virtual void PrintCard(int cardIndex) = 0;   // the card report
  virtual void AcceptOnConsole(int cardIndex) = 0;    // not interactive
  virtual void RemoveFromConsole(int cardIndex) = 0;  // not interactive
  virtual void SetSmsOnly(int cardIndex) = 0;
  virtual void UndoSmsOnly(int cardIndex) = 0;
};

class TMultiObjectOperation {
 public:
  // userConnected: an operator or the chief is logged in; allowed(name): that card popup
  // command is enabled for them.
  TMultiObjectOperation(const TCards& cards, IMultiOpTarget& target, std::function<bool()> userConnected,
                        std::function<bool(const QString&)> allowed)
      : cards_(cards), target_(target), connected_(std::move(userConnected)), allowed_(std::move(allowed)) {}

  // "Выполнить". Every operation needs a logged-in user and the right of its popup command;
  // an empty or unreadable list runs nothing.
  void Apply(TMultiOp op, const QString& codes);

 private:
  const TCards& cards_;
  IMultiOpTarget& target_;
  std::function<bool()> connected_;
  std::function<bool(const QString&)> allowed_;
};
