#pragma once
// A real database file in a temporary folder for each test, holding the delivered tables
// this unit uses (OPERATORS, OPERCONTROLS, SIRTANSYSTEM with the chief password "qxj").
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/settings/Settings.h"
#include "data/fb/Fb.h"
#include "data/schema/Schema.h"

class OperatorsDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.SetName(dir.filePath("sirtan.gdb"));
    db.Create();
    tx = std::make_unique<fb::Transaction>(db, fb::TxMode::ReadCommitted);
    for (const QString& ddl : schema::DatabaseDdl()) {
      if (ddl.startsWith("create table OPERATORS ") || ddl.startsWith("create table OPERCONTROLS ") ||
          ddl.startsWith("create table SIRTANSYSTEM ")) {
        fb::ExecSql(*tx, ddl);
        tx->Commit();
      }
    }
    fb::ExecSql(*tx, "insert into SirtanSystem (NRec, MainPsw) values (1, 'qxj')");
    tx->Commit();
  }
  void TearDown() override { tx.reset(); }
  TSettings& Settings() { return settings; }

  void AddOperator(int id, const QString& code, const QString& surname = {}) {
    fb::Query q(*tx, "insert into Operators (Id, PswCode, Surname) values (:Id, :Code, :Surname)");
    q.SetInt("Id", id).SetString("Code", code).SetString("Surname", surname);
    q.Execute();
    tx->Commit();
  }
  QString StoredMainPsw() {
    fb::Query q(*tx, "select MainPsw from SirtanSystem");
    q.Open();
    return q.Eof() ? QString() : q.Field("MAINPSW").AsString();
  }
  void SetStoredMainPsw(const QString& v) {
    fb::Query q(*tx, "update SirtanSystem set MainPsw = :V");
    q.SetString("V", v);
    q.Execute();
    tx->Commit();
  }

  TSettings settings;  // the chief password's default
  QTemporaryDir dir;
  fb::Database db;
  std::unique_ptr<fb::Transaction> tx;
};
