/*
 * Holds two modal settings dialogs and the resizable card-size panel. Each dialog copies the
 * settings record into its widgets with LoadFields, reads them back into a plain fields struct
 * with Fields, and on OK hands that struct to the ParamsApply functions through Confirm. The
 * record and the ports object are held by reference and shared with the caller. The parameters
 * dialog also changes two flags in the record as soon as their check boxes are clicked. The view
 * dialog keeps its five card colours in its own array and reads the card size from the panel's
 * drag state.
 */
#include "views/settings/forms/ParamsForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/board/CardColors.h"
#include "data/db/MainData.h"

namespace {

// Every time field in both dialogs uses this picker, so all of them show hours, minutes and
// seconds with no date part.
QTimeEdit* TimePicker(QWidget* parent) {
  auto* t = new QTimeEdit(parent);
  t->setDisplayFormat(QStringLiteral("H:mm:ss"));
  return t;
}
// Time fields are stored as doubles in the fields structs, so they pass through the dt conversions
// both ways.
void SetTime(QTimeEdit* t, double dayFraction) { t->setTime(dt::toQTime(dayFraction)); }
double TimeOf(const QTimeEdit* t) { return dt::fromQTime(t->time()); }

QCheckBox* Check(const char* text, QWidget* parent) { return new QCheckBox(QString::fromUtf8(text), parent); }

// Packs the colour with red in the low byte, green in bits 8–15 and blue in bits 16–23. For
// example, QColor(255, 128, 0) gives 255 + 128·256 = 33023. Alpha is dropped.
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

// Builds the six pages as parentless widgets and then adds them as tabs, which makes the tab
// widget their owner. The order of the combo box and list items fixes the indices that LoadFields
// and Fields exchange with the fields struct.
TFParams::TFParams(TSettings& settings, ISettingsPorts& ports, QWidget* parent)
    : QDialog(parent), s_(settings), ports_(ports) {
  setWindowTitle(QStringLiteral("Параметры"));
  resize(488, 337);
  PageControl = new QTabWidget(this);

  auto* general = new QWidget;
  auto* gl = new QFormLayout(general);
  CBCardForAll = new QComboBox(general);
  CBCardForAll->addItems({QStringLiteral("На все сообщения"), QStringLiteral("Только на тревожные")});
  gl->addRow(QStringLiteral("Выдавать карточку:"), CBCardForAll);
  CBArrivalCrew = Check("Фиксировать время прибытия экипажа", general);
  cbResetDanger = Check("Сбрасывать тревожное состояние карточки", general);
  gl->addRow(CBArrivalCrew);
  gl->addRow(cbResetDanger);
  cbDanger1Delay = Check("Задержка тревоги зоны 1", general);
  dtpDanger1Delay = TimePicker(general);
  gl->addRow(cbDanger1Delay, dtpDanger1Delay);
  auto* sound = new QGroupBox(QStringLiteral("Звук"), general);
  auto* sl = new QHBoxLayout(sound);
  cbScard = Check("На колонки", sound);
  cbDynamic = Check("На динамик", sound);
  sl->addWidget(cbScard);
  sl->addWidget(cbDynamic);
  gl->addRow(sound);
  sUSBRecN = new QSpinBox(general);
  // The spin box clamps the receiver count to the range 0 to kMaxUsbReceivers, so Fields never
  // reports a value outside it.
  sUSBRecN->setRange(0, kMaxUsbReceivers);
  gl->addRow(QStringLiteral("USB-приемников: "), sUSBRecN);

  auto* gsm = new QWidget;
  auto* ml = new QFormLayout(gsm);
  EPhonePort = new QLineEdit(gsm);
  ml->addRow(QStringLiteral("Порт GSM-модема для посылки SMS-сообщений"), EPhonePort);
  UseModem = Check("Работа с Сиртан-GSM-Б", gsm);
  CBInSMS = Check("Анализировать прием SMS", gsm);
  cbAnsZentarCalls = Check("Отвечать на звонки системы Сиртан GSM", gsm);
  // The box is hidden but is still loaded and read back, so its stored value passes through the
  // dialog unchanged.
  cbAnsZentarCalls->hide();
  ml->addRow(UseModem);
  ml->addRow(CBInSMS);
  eWaitForAnswer = new QLineEdit(gsm);
  ml->addRow(QStringLiteral("Ждать подтверждения об отправке SMS-сообщения (сек)"), eWaitForAnswer);
  dtpStoringTime = TimePicker(gsm);
  ml->addRow(QStringLiteral("При отсутствии связи с телефоном хранить сообщения "), dtpStoringTime);
  dtpModemTimeout = TimePicker(gsm);
  ml->addRow(QStringLiteral("Задержка по модему"), dtpModemTimeout);
  eDirCallPort = new QLineEdit(gsm);
  ml->addRow(QStringLiteral("Порт GSM-модема для прямого дозвона"), eDirCallPort);
  USSD = new QLineEdit(gsm);
  ml->addRow(QStringLiteral("Запрос баланса"), USSD);

  auto* reports = new QWidget;
  auto* rl = new QFormLayout(reports);
  eMailDir = new QLineEdit(reports);
  bDirBrowse = new QPushButton(QStringLiteral("..."), reports);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(eMailDir);
  dirRow->addWidget(bDirBrowse);
  rl->addRow(QStringLiteral("Директория для посылки e-mail"), dirRow);
  ePagerService = new QLineEdit(reports);
  rl->addRow(QStringLiteral("Адрес пейджинговой компании"), ePagerService);
  eRetrEMail = new QLineEdit(reports);
  rl->addRow(QStringLiteral("Адрес для пересылки всех сообщений"), eRetrEMail);
  eRetrmailPeriod = new QLineEdit(reports);
  rl->addRow(QStringLiteral("Период отправки (сек)"), eRetrmailPeriod);
  EPrnPort = new QLineEdit(reports);
  rl->addRow(QStringLiteral("Порт принтера для печати текущего журнала"), EPrnPort);
  CBPrint = Check("Печатать текущий журнал ", reports);
  rl->addRow(CBPrint);

  auto* receiver = new QWidget;
  auto* vl = new QFormLayout(receiver);
  EDevicePort = new QLineEdit(receiver);
  vl->addRow(QStringLiteral("Порт устройства"), EDevicePort);
  CBDeviceType = new QComboBox(receiver);
  CBDeviceType->addItems({QStringLiteral("Модрин"), QStringLiteral("Сиртан"), QStringLiteral("Индикаторный блок")});
  vl->addRow(QStringLiteral("Тип приемника"), CBDeviceType);
  Multiplexor = Check("Использовать мультиплексор Сиртан", receiver);
  vl->addRow(Multiplexor);
  eContactIdPort = new QLineEdit(receiver);
  vl->addRow(QStringLiteral("Порт прииемника ContactId"), eContactIdPort);
  eVirtaStartCode = new QLineEdit(receiver);
  vl->addRow(QStringLiteral("Стартовый код СиртанС"), eVirtaStartCode);

  auto* control = new QWidget;
  auto* cl = new QFormLayout(control);
  dtpMaxUpdate = TimePicker(control);
  cl->addRow(QStringLiteral("Выдавать карточку при отсутствии сообщений c любых объектов: "), dtpMaxUpdate);
  auto* sys = new QGroupBox(QStringLiteral("Системный передатчик"), control);
  auto* syl = new QFormLayout(sys);
  ESysObj = new QLineEdit(sys);
  dtpSysTimeout = TimePicker(sys);
  syl->addRow(QStringLiteral("Код объекта"), ESysObj);
  syl->addRow(QStringLiteral("Таймаут тестов"), dtpSysTimeout);
  cl->addRow(sys);
  SEReserve = new QSpinBox(control);
  SEReserve->setRange(0, kMaxReserve);
  SEReserve->setSuffix(QStringLiteral(" %"));
  cl->addRow(QStringLiteral("Дополнительный таймаут"), SEReserve);
  cbChildAutotest = Check("При контроле автотестов учитывать сообщения с дочерних объектов", control);
  cbNoConnectionCard = Check("Выводить карточку НЕТ СВЯЗИ С ОБЪЕКТОМ", control);
  cl->addRow(cbChildAutotest);
  cl->addRow(cbNoConnectionCard);

  auto* log = new QWidget;
  auto* ll = new QFormLayout(log);
  cbLogType = new QComboBox(log);
  cbLogType->addItems({QStringLiteral("В общей базе"), QStringLiteral("Во внешней базе"), QStringLiteral("В файлах по дням")});
  ll->addRow(QStringLiteral("Сохранять сообщения"), cbLogType);
  clbReadLogs = new QListWidget(log);
  // The three checkable items sit at rows 0, 1 and 2 in this order, and LoadFields and Fields
  // address them by those rows.
  for (const char* t : {"Из общей базы", "Из внешней базы", "Из файлов по дням"}) {
    auto* item = new QListWidgetItem(QString::fromUtf8(t), clbReadLogs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  ll->addRow(QStringLiteral("Читать журнал"), clbReadLogs);

  PageControl->addTab(general, QStringLiteral("Общие"));
  PageControl->addTab(gsm, QStringLiteral("GSM-модем"));
  PageControl->addTab(reports, QStringLiteral("Отчеты"));
  PageControl->addTab(receiver, QStringLiteral("Приемник"));
  PageControl->addTab(control, QStringLiteral("Контроль сообщений"));
  PageControl->addTab(log, QStringLiteral("Журнал"));

  BOK = new QPushButton(QStringLiteral("OK"), this);
  BOK->setDefault(true);
  BCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BOK);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addLayout(buttons);

  connect(BOK, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Any text change sets the flag. Fields passes it on as StartCodeEdited, and a successful
  // Confirm clears it.
  connect(eVirtaStartCode, &QLineEdit::textChanged, this, [this] { startCodeEdited_ = true; });
  // The two ini flags change at the click, whatever the dialog ends with.
  connect(UseModem, &QCheckBox::clicked, this, [this](bool on) {
    s_.UseModem = on;
    ports_.MarkModemForReopen();
  });
  connect(Multiplexor, &QCheckBox::clicked, this, [this](bool on) {
    s_.Multiplexor = on;
    ports_.MarkReceiverForReopen();
  });
  // The default asks for a directory through the standard dialog, starting at the current text.
  // The browse handler keeps the old text when the result is empty, as it is on cancel.
  AskFolder = [this](const QString& start) { return QFileDialog::getExistingDirectory(this, QString(), start); };
  connect(bDirBrowse, &QPushButton::clicked, this, [this] {
    const QString dir = AskFolder ? AskFolder(eMailDir->text()) : QString();
    if (!dir.isEmpty()) eMailDir->setText(dir);
  });
}

// Resets the start-code flag, then overwrites every control from the record. Call it before each
// showing so that edits left by a cancelled session do not reappear.
void TFParams::LoadFields() {
  startCodeEdited_ = false;
  // The log-type index passed in is the one shown before this load, because the combo box is only
  // updated near the end of this method.
  const TParamsFields f = ParamsFieldsFrom(s_, ports_, cbLogType->currentIndex());
  CBCardForAll->setCurrentIndex(f.CardForAllItem);
  CBArrivalCrew->setChecked(f.ArrivalCrew);
  cbResetDanger->setChecked(f.ResetDanger);
  cbScard->setChecked(f.SoundScard);
  cbDynamic->setChecked(f.SoundDynamic);
  cbDanger1Delay->setChecked(f.Danger1Checked);
  SetTime(dtpDanger1Delay, f.Danger1Delay);
  sUSBRecN->setValue(f.USBRecN);
  EPhonePort->setText(f.PhonePort);
  eWaitForAnswer->setText(f.WaitForAnswer);
  eDirCallPort->setText(f.DirCallPort);
  USSD->setText(f.USSD);
  CBInSMS->setChecked(f.InSMS);
  cbAnsZentarCalls->setChecked(f.AnsZentarCalls);
  SetTime(dtpStoringTime, f.StoringTime);
  SetTime(dtpModemTimeout, f.ModemTimeout);
  eMailDir->setText(f.MailDir);
  ePagerService->setText(f.PagerService);
  eRetrEMail->setText(f.RetrEMail);
  eRetrmailPeriod->setText(f.RetrmailPeriod);
  EPrnPort->setText(f.PrnPort);
  CBPrint->setChecked(f.PrintLog);
  EDevicePort->setText(f.DevicePort);
  eContactIdPort->setText(f.ContactIdPort);
  eVirtaStartCode->setText(f.VirtaStartCode);
  CBDeviceType->setCurrentIndex(f.DeviceTypeItem);
  SetTime(dtpMaxUpdate, f.MaxUpdate);
  SetTime(dtpSysTimeout, f.SysTimeout);
  ESysObj->setText(f.SysObj);
  SEReserve->setValue(f.Reserve);
  cbChildAutotest->setChecked(f.ChildAutotest);
  cbNoConnectionCard->setChecked(f.NoConnectionCard);
  cbLogType->setCurrentIndex(f.LogTypeItem);
  clbReadLogs->item(0)->setCheckState(f.ReadLogCommon ? Qt::Checked : Qt::Unchecked);
  clbReadLogs->item(1)->setCheckState(f.ReadLogExternal ? Qt::Checked : Qt::Unchecked);
  clbReadLogs->item(2)->setCheckState(f.ReadLogFiles ? Qt::Checked : Qt::Unchecked);
  // The two flags always show their current values.
  UseModem->setChecked(s_.UseModem);
  Multiplexor->setChecked(s_.Multiplexor);
}

// Reads each control into a new struct and changes nothing, so it can be called at any time, for
// example by Confirm or by tests. Combo indices are returned as is and can be -1 if a combo box
// has no current item.
TParamsFields TFParams::Fields() const {
  TParamsFields f;
  f.CardForAllItem = CBCardForAll->currentIndex();
  f.ArrivalCrew = CBArrivalCrew->isChecked();
  f.ResetDanger = cbResetDanger->isChecked();
  f.SoundScard = cbScard->isChecked();
  f.SoundDynamic = cbDynamic->isChecked();
  f.Danger1Checked = cbDanger1Delay->isChecked();
  f.Danger1Delay = TimeOf(dtpDanger1Delay);
  f.USBRecN = sUSBRecN->value();
  f.PhonePort = EPhonePort->text();
  f.WaitForAnswer = eWaitForAnswer->text();
  f.DirCallPort = eDirCallPort->text();
  f.USSD = USSD->text();
  f.InSMS = CBInSMS->isChecked();
  f.AnsZentarCalls = cbAnsZentarCalls->isChecked();
  f.StoringTime = TimeOf(dtpStoringTime);
  f.ModemTimeout = TimeOf(dtpModemTimeout);
  f.MailDir = eMailDir->text();
  f.PagerService = ePagerService->text();
  f.RetrEMail = eRetrEMail->text();
  f.RetrmailPeriod = eRetrmailPeriod->text();
  f.PrnPort = EPrnPort->text();
  f.PrintLog = CBPrint->isChecked();
  f.DevicePort = EDevicePort->text();
  f.ContactIdPort = eContactIdPort->text();
  f.VirtaStartCode = eVirtaStartCode->text();
  f.DeviceTypeItem = CBDeviceType->currentIndex();
  f.StartCodeEdited = startCodeEdited_;
  f.MaxUpdate = TimeOf(dtpMaxUpdate);
  f.SysTimeout = TimeOf(dtpSysTimeout);
  f.SysObj = ESysObj->text();
  f.Reserve = SEReserve->value();
  f.ChildAutotest = cbChildAutotest->isChecked();
  f.NoConnectionCard = cbNoConnectionCard->isChecked();
  f.LogTypeItem = cbLogType->currentIndex();
  f.ReadLogCommon = clbReadLogs->item(0)->checkState() == Qt::Checked;
  f.ReadLogExternal = clbReadLogs->item(1)->checkState() == Qt::Checked;
  f.ReadLogFiles = clbReadLogs->item(2)->checkState() == Qt::Checked;
  return f;
}

// Returns false only when validation fails. In that case the dialog stays open and nothing is
// written. Once the fields are valid, a failed ini write and a failed apply each show an error
// box, but the method still returns true.
bool TFParams::Confirm() {
  const TParamsFields f = Fields();
  // Nothing at all is applied or written while a field is bad.
  if (const QString bad = ValidateParamsFields(f); !bad.isEmpty()) {
    ports_.ErrorBox(bad);
    return false;
  }
  // The ini write happens before the fields are applied. A failure here shows an error box, and
  // the apply still goes ahead.
  if (!ports_.WriteIni()) ports_.ErrorBox(QStringLiteral("Не удалось записать файл sirtan.ini"));
  QString error;
  if (!ApplyParamsFields(f, s_, ports_, &error)) {
    ports_.ErrorBox(error);
    // The record holds the new values; only storing failed. The dialog closes.
  }
  startCodeEdited_ = false;
  return true;
}

// LoadFields runs before exec on every call, so each opening shows the record as it is now.
void TFParams::ShowParams() {
  LoadFields();
  exec();
}

// Mouse tracking is on so that moves without a pressed button still arrive, letting the cursor
// change over the edges. The starting size comes from the default card constants.
TCardSizePanel::TCardSizePanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setMouseTracking(true);
  setAutoFillBackground(true);
  SetCardSize(kDefaultCardWidth, kDefaultCardHeight);
}

// Keeps the drag state and the widget's fixed size equal. Call this, not setFixedSize, whenever
// the size changes from outside the drag.
void TCardSizePanel::SetCardSize(int w, int h) {
  drag_.SetSize(w, h);
  setFixedSize(w, h);
}

// The drag object decides both the cursor shape and the new size. Applying its width and height
// after every move makes the frame follow the mouse while it is pressed.
void TCardSizePanel::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  switch (drag_.MouseMove(p.x(), p.y())) {
    case TCardSizeDrag::Cursor::SizeFDiag: setCursor(Qt::SizeFDiagCursor); break;
    case TCardSizeDrag::Cursor::SizeHor: setCursor(Qt::SizeHorCursor); break;
    case TCardSizeDrag::Cursor::SizeVer: setCursor(Qt::SizeVerCursor); break;
    case TCardSizeDrag::Cursor::Arrow: unsetCursor(); break;
  }
  setFixedSize(drag_.Width(), drag_.Height());
}

void TCardSizePanel::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  drag_.MouseDown(p.x(), p.y());
}

void TCardSizePanel::mouseReleaseEvent(QMouseEvent*) { drag_.MouseUp(); }

// Panels and buttons carry a Tag property from 1 to 5, and each button calls ChangeColorClick with
// its own tag. Panel index i therefore has tag i + 1.
TfViewParams::TfViewParams(TSettings& settings, ISettingsPorts& ports, QWidget* parent)
    : QDialog(parent), s_(settings), ports_(ports) {
  setWindowTitle(QStringLiteral("Настройка изображения"));
  resize(458, 295);
  auto* colours = new QGroupBox(QStringLiteral("Цвета карточек"), this);
  auto* cl = new QGridLayout(colours);
  const char* captions[5] = {"Неактивные", "Снятые с охраны", "Поставленные на охрану", "Тревожные", "Только для SMS"};
  for (int i = 0; i < 5; ++i) {
    Panels[i] = new QFrame(colours);
    Panels[i]->setFrameShape(QFrame::Panel);
    Panels[i]->setAutoFillBackground(true);
    Panels[i]->setMinimumSize(150, 20);
    Panels[i]->setProperty("Tag", i + 1);
    auto* label = new QLabel(QString::fromUtf8(captions[i]), Panels[i]);
    auto* pl = new QHBoxLayout(Panels[i]);
    pl->setContentsMargins(4, 0, 4, 0);
    pl->addWidget(label);
    ChangeButtons[i] = new QPushButton(QStringLiteral("Изменить"), colours);
    ChangeButtons[i]->setProperty("Tag", i + 1);
    cl->addWidget(Panels[i], i, 0);
    cl->addWidget(ChangeButtons[i], i, 1);
    connect(ChangeButtons[i], &QPushButton::clicked, this, [this, i] { ChangeColorClick(i + 1); });
  }
  bDefault = new QPushButton(QStringLiteral("По умолчанию"), colours);
  cl->addWidget(bDefault, 5, 1);
  connect(bDefault, &QPushButton::clicked, this, &TfViewParams::DefaultsClick);
  auto* size = new QGroupBox(QStringLiteral("Размер карточки"), this);
  auto* sl = new QVBoxLayout(size);
  pCardSize = new TCardSizePanel(size);
  sl->addWidget(pCardSize, 0, Qt::AlignLeft | Qt::AlignTop);
  // The group box is given room for the largest card plus a margin, so the panel can grow up to
  // the maximum size without the layout resizing the group.
  size->setMinimumSize(kMaxCardWidth + 30, kMaxCardHeight + 40);
  cbPanelView = Check("Разделять карточки по панелям", this);
  cbShowInactiveMsg = Check("Показывать отфильтрованные сообщения", this);
  cbShowSC = Check("Показывать стартовый код", this);
  cbmwOut = new QComboBox(this);
  cbmwOut->addItems({QStringLiteral("Эфирный код объекта"), QStringLiteral("Название объекта"),
                     QStringLiteral("Внутренний код объекта")});
  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* right = new QVBoxLayout;
  right->addWidget(size);
  right->addWidget(cbPanelView);
  right->addWidget(cbShowInactiveMsg);
  right->addWidget(cbShowSC);
  right->addWidget(new QLabel(QStringLiteral("В основном окне в сообщении указывать:"), this));
  right->addWidget(cbmwOut);
  right->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(colours);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOK);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  connect(bOK, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The default returns false when the colour dialog is cancelled, since an invalid colour means
  // no choice was made. The caller's colour is changed only on success.
  AskColor = [this](QColor& c) {
    const QColor picked = QColorDialog::getColor(c, this);
    if (!picked.isValid()) return false;
    c = picked;
    return true;
  };
}

// colors_ holds the value that Fields reports, and the panel only displays it. Painting through
// the Window role works because the panels have auto-fill background turned on.
void TfViewParams::SetPanelColor(int index, TColor color) {
  colors_[size_t(index)] = color;
  QPalette p = Panels[size_t(index)]->palette();
  p.setColor(QPalette::Window, ToQColor(color));
  Panels[size_t(index)]->setPalette(p);
}

// Both the colours and the card size go through their setters, so colors_, the panels and the drag
// state stay in step. MouseUp is then sent to the drag, just as the release handler does.
void TfViewParams::LoadFields() {
  const TViewParamsFields f = ViewParamsFieldsFrom(s_);
  for (int i = 0; i < 5; ++i) SetPanelColor(i, f.Colors[size_t(i)]);
  cbPanelView->setChecked(f.PanelView);
  cbShowInactiveMsg->setChecked(f.ShowInactiveMsg);
  cbShowSC->setChecked(f.ShowSC);
  cbmwOut->setCurrentIndex(f.MwOut);
  pCardSize->SetCardSize(f.CardWidth, f.CardHeight);
  pCardSize->Drag().MouseUp();
}

// Colours come from colors_ and the card size from the panel's drag state, not from the widget
// geometry.
TViewParamsFields TfViewParams::Fields() const {
  TViewParamsFields f;
  f.Colors = colors_;
  f.PanelView = cbPanelView->isChecked();
  f.ShowInactiveMsg = cbShowInactiveMsg->isChecked();
  f.ShowSC = cbShowSC->isChecked();
  f.MwOut = cbmwOut->currentIndex();
  f.CardWidth = pCardSize->Drag().Width();
  f.CardHeight = pCardSize->Drag().Height();
  return f;
}

// Looks up the panel by its Tag property, so a tag outside 1 to 5 does nothing. For example, tag 3
// matches index 2. Cancelling the colour dialog leaves the colour unchanged.
void TfViewParams::ChangeColorClick(int tag) {
  for (int i = 0; i < 5; ++i) {
    if (Panels[size_t(i)]->property("Tag").toInt() != tag) continue;
    QColor c = ToQColor(colors_[size_t(i)]);
    if (AskColor && AskColor(c)) SetPanelColor(i, FromQColor(c));
    return;
  }
}

// Starts from the current fields and lets ResetViewParamsDefaults overwrite them. Only the colours
// and the card size are pushed back to the widgets; the check boxes and the combo box keep what is
// shown. Nothing is stored until OK.
void TfViewParams::DefaultsClick() {
  TViewParamsFields f = Fields();
  ResetViewParamsDefaults(f);
  for (int i = 0; i < 5; ++i) SetPanelColor(i, f.Colors[size_t(i)]);
  pCardSize->SetCardSize(f.CardWidth, f.CardHeight);
}

// Always returns true, so the dialog closes even when saving fails; the failure is only reported
// in an error box.
bool TfViewParams::Confirm() {
  if (!ApplyViewParamsFields(Fields(), s_, ports_))
    ports_.ErrorBox(QStringLiteral("Не удалось сохранить параметры в базе данных"));
  return true;
}

// Reloads from the record before each modal run, so values from a cancelled session are discarded.
void TfViewParams::ShowViewParams() {
  LoadFields();
  exec();
}
