#include "app/EditorsWiring.h"

#include <QAction>
#include <exception>

#include "app/Console.h"
#include "app/ConsoleContext.h"
#include "core/board/forms/MainForm.h"
#include "data/catalogues/Catalogues.h"
#include "data/editors/forms/EditorUnit.h"
#include "data/forms/DelLogForm.h"

TEditorsWiring::TEditorsWiring(TConsoleContext& ctx, TMainForm& form) : ctx_(ctx), form_(form) {
  TEditorUnit::TPorts p;
  // The map's items are shown only when the map is installed.
  p.MapInstalled = [this] {
    const QAction* a = form_.Action(QStringLiteral("ShowMap"));
    return a && a->isVisible();
  };
  p.ReloadPages = [this] {
    Reload("LoadVPages", [](TConsoleContext& c) { LoadVPages(c.Data, c.Core.VPages); });
  };
  p.ReloadGroups = [this] {
    Reload("LoadMsgGroups", [](TConsoleContext& c) { LoadMsgGroups(c.Data, c.Core.MsgGroups); });
  };
  p.ReloadEventTypes = [this] {
    Reload("LoadEventTypes", [](TConsoleContext& c) { LoadEventTypes(c.Data, c.Core.EventTypes); });
  };
  p.DbUser = [] { return QStringLiteral("SYSDBA"); };
  p.DbPassword = [this] { return ctx_.Core.Settings.DbPassword; };
  p.IsChief = [this] { return ctx_.Core.User.IsChief(); };
  unit_ = std::make_unique<TEditorUnit>(form_, ctx_.Data, ctx_.Core, std::move(p));
}

TEditorsWiring::~TEditorsWiring() = default;

void TEditorsWiring::Reload(const char* what, void (*load)(TConsoleContext&)) {
  try {
    load(ctx_);
  } catch (const std::exception& e) {
    const QString text = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    ctx_.Data.Log(text);
    ctx_.Errors.ReportError(QStringLiteral("Каталоги"), text);
  }
}

void TEditorsWiring::Bind() {
  // The unit connects its items by name; each must exist, or the wiring is wrong.
  for (const char* name : {"ItemAddCard", "ItemEditFirms", "ItemEditVPages", "ItemAddrBook", "IEditEvents",
                           "iMsgGroup", "ItemImport", "n_EditRenransmitters"})
    TConsole::RequireAction(form_, QString::fromLatin1(name));
  unit_->Bind();
  QObject::connect(TConsole::RequireAction(form_, QStringLiteral("IDelLog")), &QAction::triggered, &form_,
                   [this] { IDelLogClick(); });
}

void TEditorsWiring::IDelLogClick() {
  if (!ctx_.Core.User.IsChief()) return;  // the item is the chief's
  TFDelLog f(ctx_.Data, &form_);
  f.exec();
}
