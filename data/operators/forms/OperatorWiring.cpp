#include "data/operators/forms/OperatorWiring.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include "data/catalogues/Catalogues.h"
#include "data/db/MainData.h"
#include "data/objectlog/ObjectLog.h"
#include "data/operators/MainPassword.h"
#include "data/operators/Operators.h"
#include "data/operators/forms/MenuApply.h"
#include "data/operators/forms/OperControlsDialog.h"
#include "data/operators/forms/OpersDialog.h"
#include "data/operators/forms/PasswordDialog.h"
#include "platform/clock/Clock.h"

namespace {

bool Connected() {
  TMainDM* dm = MainDM();
  return dm && dm->InternalDatabase.isOpen();
}

}  // namespace

bool TOperatorUnit::IsChiefPassword(const QString& text) { return ChiefPassword().Check(text); }

int32_t TOperatorUnit::FindOperator(const QString& code) {
  if (!Connected()) return 0;
  return FindOper(MainDM()->SelForUpdTransaction, code, [](const QString& t) { DataLog(t); });
}

void TOperatorUnit::LoadAtConnect() {
  TMainDM* dm = MainDM();
  if (!dm) return;
  fb::Transaction& tx = dm->SelForUpdTransaction;
  try {
    // A metadata change waits for no other transaction: end the open ones first.
    dm->CommitLog();
    tx.commit();
    fb::Transaction ddl(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    WidenMainPasswordColumn(ddl);
  } catch (const fb::Error& e) {
    DataLog(ExceptText(QStringLiteral("WidenMainPasswordColumn"), e.message()));
  }
  try {
    LoadMainPasswordHash(tx);
  } catch (const std::exception& e) {
    DataLog(ExceptText(QStringLiteral("LoadMainPassword"), QString::fromUtf8(e.what())));
  }
  // The chief password lives only as a hash (ChiefPassword()).
  MainPassword().fill(QChar(u' '));
  MainPassword().clear();
  try {
    LoadRights(tx);
  } catch (const fb::Error& e) {
    DataLog(ExceptText(QStringLiteral("LoadRights"), e.message()));
  }
}

TOperatorUnit::TOperatorUnit(QWidget* mainWindow, QLabel* statusPanel) : window_(mainWindow) {
  TOperatorPorts p;
  p.AskPassword = [this](QString& text, const QString& prompt) { return AskPassword(text, prompt, window_); };
  p.ErrorBox = [this](const QString& t) { QMessageBox::critical(window_, QStringLiteral("Ошибка"), t); };
  p.WarningBox = [this](const QString& t) { QMessageBox::warning(window_, QStringLiteral("Внимание"), t); };
  p.InformationBox = [this](const QString& t) {
    QMessageBox::information(window_, QStringLiteral("Информация"), t);
  };
  p.FindOper = &TOperatorUnit::FindOperator;
  p.LogUserEvent = [](int32_t code, int32_t oper) {
    return oper == kChiefOperId ? LogChiefEvent(code, std::nullopt, Now())
                                : LogOperatorEvent(oper, code, std::nullopt, Now());
  };
  p.StoreMainPassword = [](const QString& hash) {
    if (!Connected()) return false;
    // A transaction of its own: a failure rolls back nothing but this change.
    fb::Transaction tx(MainDM()->InternalDatabase, fb::TxMode::ReadCommitted);
    try {
      StoreMainPassword(tx, hash);
      return true;
    } catch (const fb::Error& e) {
      DataLog(ExceptText(QStringLiteral("ChangeMainPassword"), e.message()));
      return false;
    }
  };
  p.DatabaseConnected = &Connected;
  p.ApplyMenus = [this, statusPanel](const TUserMenus& m) { ApplyUserMenus(window_, m, statusPanel); };
  session_ = std::make_unique<OperatorSession>(std::move(p), ChiefPassword());
}

TOperatorUnit::~TOperatorUnit() = default;

void TOperatorUnit::ItemEditOpersClick() {
  if (!Connected()) return;
  TMainDM* dm = MainDM();
  TFOpers editor(dm->SelForUpdTransaction, [dm] { return int32_t(dm->NewKey()); }, window_);
  editor.Execute([] {
    try {
      LoadOpers();
    } catch (const std::exception& e) {
      DataLog(ExceptText(QStringLiteral("LoadOpers"), QString::fromUtf8(e.what())));
    }
  });
}

void TOperatorUnit::IOperControlsClick() {
  TfOperControls editor(window_);
  editor.Execute(OperControls(), [this](const TOperControls& rights) {
    if (!Connected()) return false;
    fb::Transaction tx(MainDM()->InternalDatabase, fb::TxMode::ReadCommitted);
    try {
      SaveRights(tx, rights);
      return true;
    } catch (const fb::Error& e) {
      DataLog(ExceptText(QStringLiteral("SaveRights"), e.message()));
      QMessageBox::critical(window_, QStringLiteral("Ошибка"), e.message());
      return false;
    }
  });
}
