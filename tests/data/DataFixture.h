#pragma once
// A program folder in a temporary directory with its own database files, a manual clock and
// recorders for message boxes and diagnostic texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "core/context/CoreContext.h"
#include "core/settings/Settings.h"
#include "data/connect/ConnectDatabase.h"
#include "data/db/MainData.h"
#include "data/fb/Fb.h"
#include "platform/clock/Clock.h"
#include "platform/paths/ProgramFolder.h"
#include "tests/support/TestCoreState.h"
#include "platform/threads/ThreadHost.h"

struct TBoxRecorder : IDataMessages {
  struct Box {
    TBoxKind Kind;
    QString Caption, Text;
  };
  std::vector<Box> Boxes;
  void ShowMessageBox(TBoxKind kind, const QString& caption, const QString& text) override {
    Boxes.push_back({kind, caption, text});
  }
};

class DataFixture : public ::testing::Test, public TTestCoreState {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "data_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    ASSERT_TRUE(dir.isValid());
    dm = std::make_unique<TMainDM>(ctx.Settings, dir.path(), threads);
    dm->Messages = &boxes;
    dm->LogSink = [this](const QString& t) { logged << t; };
    dm->SetDatabaseNames();
  }
  void TearDown() override { dm.reset(); }
  QString Path(const QString& rel) const { return dir.filePath(rel); }
  // Runs one statement in its own transaction on the main database, once what was handed to
  // the store is in (so statements see and act on everything written before them).
  void Exec(const QString& sql) {
    dm->WaitLogStored();
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::ExecSql(tx, sql);
    tx.Commit();
  }
  int Count(const QString& sql) {
    dm->WaitLogStored();
    fb::Transaction tx(dm->InternalDatabase, fb::TxMode::ReadCommitted);
    fb::Query q(tx, sql);
    q.Open();
    return q.Field(0).AsInt();
  }
  void Connect() { ASSERT_EQ(ConnectDatabase(*dm, ctx), 1) << logged.join("\n").toStdString(); }
  QString& MainPassword() { return dm->MainPassword; }

  TThreadHost threads;  // outlives the data module
  QTemporaryDir dir;
  ScopedManualClock clock{dt::encodeDate(2024, 3, 5) + dt::encodeTime(12, 0, 0)};
  TBoxRecorder boxes;
  QStringList logged;
  std::unique_ptr<TMainDM> dm;
};
