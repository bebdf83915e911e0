#include "app/NetWiring.h"

#include <QAction>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "comm/net/NetConsoles.h"
#include "comm/net/NetStore.h"
#include "comm/net/forms/TNetIndicators.h"
#include "comm/net/forms/TNetList.h"
#include "core/board/forms/MainForm.h"
#include "core/records/Classify.h"
#include "core/records/CommaText.h"
#include "data/objectlog/ObjectLog.h"
#include "data/settings/IniFile.h"
#include "data/settings/Params.h"
#include "platform/clock/Clock.h"

namespace {
const QString kSource = QStringLiteral("Сеть");
}

TNetWiring::TNetWiring(TConsoleContext& ctx, TMainForm& form, TPorts ports)
    : ctx_(ctx), form_(form), ports_(std::move(ports)) {
  TConsoleContext& c = ctx_;
  net::TNetPorts p;
  p.Archive = [&c](const QString& text, int kind) { c.Archives.WriteArchive(text, kind); };
  p.LogProgramEvent = [&c](int32_t code, TDateTime time) {
    if (c.Data.InternalDatabase.IsOpen()) LogProgramEvent(c.Data, code, time);
  };
  p.UserLoggedIn = [&c] { return c.Core.User.Connected(); };
  p.QueueSystemAlarm = [this](const QString& text, TDateTime time) {
    if (ports_.QueueSystemAlarm) ports_.QueueSystemAlarm(text, time);
  };
  p.EventName = [&c](int32_t code) { return GetMsgName(c.Core.EventTypes, code); };
  p.Deliver = [&c](const TDeviceMsg& m) {
    c.Receivers.ShowReceiverLine(m);
    c.Processor.AcceptEvent(m);
  };
  p.ErrorBox = [this](const QString& text) { Error(text); };
  c.Net = std::make_unique<net::TNetConsoles>(c.Core.Settings, c.Core.Cards, std::move(p));
  connect(c.Net.get(), &net::TNetConsoles::IndicatorsChanged, this, &TNetWiring::PaintIndicators);

  net::TNetList::TPorts d;
  d.PageCaptions = [this] {
    QStringList captions;
    for (const TBoardPage& page : form_.Pages()) captions << page.Caption;
    return captions;
  };
  d.WriteToPage = [this](int page, const QStringList& names) { return WriteToPage(page, names); };
  d.Confirm = [this](const QString& text) { return !ports_.Confirm || ports_.Confirm(text); };
  d.Error = [this](const QString& text) { Error(text); };
  dialog_ = new net::TNetList(*c.Net, c.Core.Settings, std::move(d), &form_);
}

TNetWiring::~TNetWiring() {
  // The main window (and the dialog with it) may be gone already: nothing is painted.
  if (!stopped_ && ctx_.Net) ctx_.Net->Close();
}

INetwork& TNetWiring::Network() { return *ctx_.Net; }

void TNetWiring::Error(const QString& text) {
  // The dialog's checks answer the operator at once over the dialog; everything else goes
  // to the error sink.
  if (dialog_ && dialog_->isVisible() && ports_.Error)
    ports_.Error(text);
  else
    ctx_.Errors.ReportError(kSource, text);
}

void TNetWiring::PaintIndicators() {
  if (ctx_.Net) net::TNetIndicators::Paint(form_, *ctx_.Net);
}

void TNetWiring::LoadPeers() {
  net::TNetConsoles& n = *ctx_.Net;
  TSettings& s = ctx_.Core.Settings;
  n.SetPeersWithoutPassword(SplitCommaText(s.PeersWithoutPassword));
  try {
    n.SetPeers(net::LoadRemoteConsoles(ctx_.Data.InternalDatabase));
  } catch (const std::exception& e) {
    WriteInternalLog(net::kLoadError + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    Error(net::kLoadError);
  }
  if (s.ServerEnabled)
    n.ServerEnabledChanged();
  else
    n.StopServer();
  PaintIndicators();
}

void TNetWiring::Start() {
  stopped_ = false;
  QAction* a = TConsole::RequireAction(form_, QStringLiteral("Network"));
  connect(a, &QAction::triggered, this, &TNetWiring::ShowNetSettings, Qt::UniqueConnection);
  a->setEnabled(true);
  ctx_.Net->StartTimers();
  PaintIndicators();
}

void TNetWiring::ShowNetSettings() {
  dialog_->Prepare();
  NetSettingsClosed(dialog_->exec() == QDialog::Accepted);
}

void TNetWiring::NetSettingsClosed(bool ok) {
  net::TNetConsoles& n = *ctx_.Net;
  TSettings& s = ctx_.Core.Settings;
  if (ok) {
    // This console's own listening side stays in its own "sirtan.ini".
    if ((!s.LocalServerName.isEmpty() && s.LocalServerName != s.ServerName) ||
        (!s.LocalServerPort.isEmpty() && s.LocalServerPort != s.ServerPort)) {
      TIniFile ini(IniFilePath(ctx_.ProgramFolder));
      if (!s.LocalServerName.isEmpty()) ini.WriteString(QStringLiteral("Network"), QStringLiteral("ServerName"), s.ServerName);
      if (!s.LocalServerPort.isEmpty()) ini.WriteString(QStringLiteral("Network"), QStringLiteral("ServerPort"), s.ServerPort);
      if (ini.Save()) {
        if (!s.LocalServerName.isEmpty()) s.LocalServerName = s.ServerName;
        if (!s.LocalServerPort.isEmpty()) s.LocalServerPort = s.ServerPort;
      } else {
        Error(QStringLiteral("Не удалось записать файл ") + IniFilePath(ctx_.ProgramFolder));
      }
    }
    if (!WriteParams(ctx_.Data)) Error(QStringLiteral("Не удалось записать настройки"));
    try {
      net::SaveRemoteConsoles(ctx_.Data.InternalDatabase, n.Peers());
    } catch (const std::exception& e) {
      WriteInternalLog(QStringLiteral("SaveRemoteConsoles except ") + QString::fromUtf8(e.what()));
      Error(QStringLiteral("Ошибка записи таблицы удаленных ПЦН"));
    }
    net::CleanCardConsoleLists(ctx_.Core.Cards, n.PeerNames());
  } else {
    try {
      n.SetPeers(net::LoadRemoteConsoles(ctx_.Data.InternalDatabase));
    } catch (const std::exception& e) {
      WriteInternalLog(net::kLoadError + QStringLiteral(": ") + QString::fromUtf8(e.what()));
      Error(net::kLoadError);
    }
  }
  PaintIndicators();
}

bool TNetWiring::WriteToPage(int page, const QStringList& names) {
  const TBoardPages& pages = form_.Pages();
  if (page < 0 || page >= int(pages.size())) return false;
  std::vector<int> onPage;
  const TCards& cards = ctx_.Core.Cards;
  for (int i = 0; i < int(cards.size()); ++i) {
    const bool shown = ctx_.Core.Settings.PanelView ? cards[size_t(i)].PageIndex == page
                                                    : cards[size_t(i)].VPageId == pages[size_t(page)].Id;
    if (shown) onPage.push_back(i);
  }
  try {
    net::WriteConsolesToCards(ctx_.Data.InternalDatabase, ctx_.Core.Cards, onPage, names);
    return true;
  } catch (const std::exception& e) {
    WriteInternalLog(QStringLiteral("WriteToPage except ") + QString::fromUtf8(e.what()));
    Error(QStringLiteral("Ошибка записи списка принимающих ПЦН в карточки"));
    return false;
  }
}

void TNetWiring::Stop() {
  if (stopped_ || !ctx_.Net) return;
  stopped_ = true;
  ctx_.Net->Close();
  PaintIndicators();
}
