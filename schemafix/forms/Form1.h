#pragma once
// The converter's window: a status line, "Convert" and a close button.
#include <QWidget>

#include "schemafix/SchemaFix.h"

class QLabel;
class QPushButton;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(const QString& folder, QWidget* parent = nullptr);
  // False (after the box) when the database file is missing: the program ends.
  bool FormCreate();
  void BitBtn1Click();

  QLabel* Label1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 private:
  TSchemaFix fix_;
};
