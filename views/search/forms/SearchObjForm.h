/*
 * Declares two top-level windows. TfSearchObj exposes its edits, result box, buttons and click
 * handlers publicly. TfMultiObjectOperation forwards to a TMultiObjectOperation it only
 * references. Both keep references, so the transaction, the message sink and the logic must
 * outlive the windows.
 */
#pragma once
// "Поиск объектов" and "Операции над карточками": thin windows over ObjectSearch.
#include "data/db/MainData.h"
#include <QWidget>

#include "views/search/ObjectSearch.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TfSearchObj : public QWidget {
  Q_OBJECT
 public:
  TfSearchObj(fb::Transaction& tx, IDataMessages& messages, QWidget* parent = nullptr);
  void bFindClick();
  void bResetClick();
  TSearchFields Fields() const;

  // Not initialised here; the constructor creates all eleven.
  QLineEdit *eAddr, *eMainWay, *eSMS, *eNotes, *eMOL, *eZentar, *eObjOwner, *e_mail, *ePager, *eFirm, *eRoot;
  QTextEdit* mFound = nullptr;
  QPushButton* bFind = nullptr;
  QPushButton* bReset = nullptr;
  QPushButton* bClose = nullptr;

 private:
  fb::Transaction& tx_;
  IDataMessages& messages_;
};

class TfMultiObjectOperation : public QWidget {
  Q_OBJECT
 public:
  explicit TfMultiObjectOperation(TMultiObjectOperation& logic, QWidget* parent = nullptr);
  void bApplyClick();

  QComboBox* cbOperation = nullptr;
  QLineEdit* eObjects = nullptr;
  QPushButton* bApply = nullptr;

 private:
  TMultiObjectOperation& logic_;
};
