#include "schemafix/SchemaFix.h"

#include <QDir>
#include <QFileInfo>

#include "core/settings/Settings.h"
#include "data/fb/Fb.h"
#include "data/settings/IniFile.h"

TSchemaFix::TSchemaFix(const QString& folder) : folder_(folder) {
  const TIniFile ini(QDir(folder).filePath(QStringLiteral("sirtan.ini")));
  password_ = ini.ReadString(QStringLiteral("Database"), QStringLiteral("Password"), TSettings{}.DbPassword);
}

QString TSchemaFix::DatabaseFile() const {
  const QDir dir(folder_);
  const QString exact = dir.filePath(QStringLiteral("Sirtan.gdb"));
  if (QFileInfo(exact).isFile()) return exact;
  for (const QString& name : dir.entryList(QDir::Files))
    if (name.compare(QStringLiteral("Sirtan.gdb"), Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return QString();
}

TSchemaFix::Outcome TSchemaFix::Convert() {
  Error.clear();
  const QString file = DatabaseFile();
  if (file.isEmpty()) {
    Error = MissingText();
    return Outcome::Failed;
  }
  fb::Database db;
  db.SetName(file);
  db.SetCredentials(QStringLiteral("SYSDBA"), password_);
  try {
    db.Open();
    fb::Transaction tx(db, fb::TxMode::Default);
    const QStringList columns = db.ColumnNames(tx, QStringLiteral("OBJECTS"));
    QStringList add;
    if (!columns.contains(QStringLiteral("MOVED"), Qt::CaseInsensitive)) add << QStringLiteral("ADD Moved SMALLINT");
    if (!columns.contains(QStringLiteral("POSX"), Qt::CaseInsensitive)) add << QStringLiteral("ADD PosX VARCHAR(10)");
    if (!columns.contains(QStringLiteral("POSY"), Qt::CaseInsensitive)) add << QStringLiteral("ADD PosY VARCHAR(10)");
    if (add.isEmpty()) {
      tx.Commit();
      db.Close();
      return Outcome::AlreadyModified;
    }
    fb::CommitOrRollback(tx, [&] { fb::ExecSql(tx, QStringLiteral("ALTER TABLE OBJECTS ") + add.join(QStringLiteral(", \n"))); });
    db.Close();
    return Outcome::Converted;
  } catch (const std::exception& e) {
    Error = QString::fromUtf8(e.what());
    db.Close();
    return Outcome::Failed;
  }
}
