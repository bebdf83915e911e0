#pragma once
// TfOperControls: the rights editor, a check list of the 19 rights.
#include <QDialog>
#include <functional>

#include "data/operators/Rights.h"

class QListWidget;
class QPushButton;

class TfOperControls : public QDialog {
  Q_OBJECT
 public:
  explicit TfOperControls(QWidget* parent = nullptr);

  // Fills the list from `rights`, shows modally; on OK copies the marks back into `rights`
  // and calls `save` (SaveRights). True when saved. Cancel changes nothing.
  bool Execute(TOperControls& rights, const std::function<bool(const TOperControls&)>& save);

  // Fills the list (used by Execute; tests drive the list directly).
  void Fill(const TOperControls& rights);
  // The marks of the list applied to a copy of `rights`.
  TOperControls Marks(const TOperControls& rights) const;

  QListWidget* clbOperControls;
  QPushButton* BOK;
  QPushButton* BCancel;
};
