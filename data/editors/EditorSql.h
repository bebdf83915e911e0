#pragma once
// Runs an editor's reads and writes on the main database: a write commits whole or is rolled
// back; a failure is logged and returned as the text for the user.
#include <QString>

#include "data/db/MainData.h"
#include "data/editors/EditResult.h"
#include "data/fb/Fb.h"

template <class Work>
TEditorResult RunWrite(TMainDM& dm, const QString& what, Work&& work) {
  try {
    fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
    fb::CommitOrRollback(tx, [&] { work(tx); });
    return {};
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    dm.Log(ExceptText(what, text));
    return {text};
  }
}

template <class Work>
TEditorResult RunRead(TMainDM& dm, const QString& what, Work&& work) {
  try {
    fb::Transaction tx(dm.InternalDatabase, fb::TxMode::ReadCommitted);
    work(tx);
    tx.Commit();
    return {};
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    dm.Log(ExceptText(what, text));
    return {text};
  }
}
