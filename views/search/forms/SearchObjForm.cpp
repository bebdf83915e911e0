/*
 * Qt windows over the search and card-operation logic. TfSearchObj lays out eleven line edits and
 * gathers them into TSearchFields. It runs RunObjectSearch on the transaction it was given and
 * shows either the lines or an error box. TfMultiObjectOperation fills a combo box from
 * MultiOpName. It forwards the selected index and the code text to TMultiObjectOperation::Apply,
 * which does every check and warning.
 */
#include "views/search/forms/SearchObjForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "data/db/MainData.h"

// Qt::Window makes this a separate top-level window even with a parent. The size is fixed at 360 x
// 475.
TfSearchObj::TfSearchObj(fb::Transaction& tx, IDataMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), tx_(tx), messages_(messages) {
  setWindowTitle(QStringLiteral("Поиск объектов"));
  setFixedSize(360, 475);
  auto* form = new QFormLayout;
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  // Creates the edit, stores it through the referenced member pointer and adds a labelled row. The
  // call order below sets the row order on screen.
  const auto field = [&](QLineEdit*& e, const char* label) {
    e = new QLineEdit(this);
    form->addRow(QString::fromUtf8(label), e);
  };
  field(eAddr, "Адрес объекта");
  field(eMainWay, "Подъездной путь");
  field(eSMS, "SMS-адрес");
  field(eNotes, "Примечание");
  field(eMOL, "Материально ответственное лицо");
  field(eZentar, "Телефон Тарвис-GSM");
  field(eObjOwner, "Владелец");
  field(e_mail, "e-mail");
  field(ePager, "Пейджер");
  field(eFirm, "Фирма");
  field(eRoot, "Корневой передатчик");
  // Read-only, plain text only, and always scrollable; it holds only what bFindClick writes.
  mFound = new QTextEdit(this);
  mFound->setReadOnly(true);
  mFound->setAcceptRichText(false);
  mFound->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  bFind = new QPushButton(QStringLiteral("Найти"), this);
  bFind->setDefault(true);
  bReset = new QPushButton(QStringLiteral("Очистить"), this);
  bClose = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bFind);
  buttons->addWidget(bReset);
  buttons->addWidget(bClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Найденные объекты"), this));
  layout->addWidget(mFound, 1);
  layout->addLayout(buttons);
  connect(bFind, &QPushButton::clicked, this, &TfSearchObj::bFindClick);
  connect(bReset, &QPushButton::clicked, this, &TfSearchObj::bResetClick);
  connect(bClose, &QPushButton::clicked, this, &QWidget::close);
  // Called last, because it dereferences every edit pointer, and all of them must exist by then.
  bResetClick();
}

TSearchFields TfSearchObj::Fields() const {
  TSearchFields f;
  f.Addr = eAddr->text();
  f.MainWay = eMainWay->text();
  f.SMS = eSMS->text();
  f.Notes = eNotes->text();
  f.MOL = eMOL->text();
  f.Zentar = eZentar->text();
  f.ObjOwner = eObjOwner->text();
  f.EMail = e_mail->text();
  f.Pager = ePager->text();
  f.Firm = eFirm->text();
  f.Root = eRoot->text();
  return f;
}

// The list must name every edit; one left out keeps its text after "Очистить".
void TfSearchObj::bResetClick() {
  for (QLineEdit* e : {eAddr, eMainWay, eSMS, eNotes, eMOL, eZentar, eObjOwner, e_mail, ePager, eFirm, eRoot})
    e->clear();
}

// Old results are cleared first, so a failed search leaves the box empty. The error box uses the
// window title as its caption.
void TfSearchObj::bFindClick() {
  mFound->clear();
  QStringList lines;
  QString error;
  if (!RunObjectSearch(tx_, Fields(), &lines, &error)) {
    messages_.ShowMessageBox(TBoxKind::Error, windowTitle(), error);
    return;
  }
  mFound->setPlainText(lines.join(u'\n'));
}

TfMultiObjectOperation::TfMultiObjectOperation(TMultiObjectOperation& logic, QWidget* parent)
    : QWidget(parent, Qt::Window), logic_(logic) {
  setWindowTitle(QStringLiteral("Операции над карточками"));
  resize(298, 135);
  cbOperation = new QComboBox(this);
  // Item i is the name of TMultiOp value i, which bApplyClick casts straight back from
  // currentIndex.
  for (int i = 0; i < kMultiOpCount; ++i) cbOperation->addItem(MultiOpName(static_cast<TMultiOp>(i)));
  cbOperation->setCurrentIndex(0);
  eObjects = new QLineEdit(this);
  bApply = new QPushButton(QStringLiteral("Выполнить"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Операция"), this));
  layout->addWidget(cbOperation);
  layout->addWidget(new QLabel(QStringLiteral("Применить к объектам"), this));
  layout->addWidget(eObjects);
  layout->addWidget(bApply, 0, Qt::AlignRight);
  connect(bApply, &QPushButton::clicked, this, &TfMultiObjectOperation::bApplyClick);
}

// Passes the raw text on; parsing, counting and rights are all checked inside Apply.
void TfMultiObjectOperation::bApplyClick() {
  logic_.Apply(static_cast<TMultiOp>(cbOperation->currentIndex()), eObjects->text());
}
