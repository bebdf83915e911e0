#include "data/operators/MainPassword.h"

#include <sodium.h>

#include <stdexcept>

#include "core/settings/Settings.h"
#include "data/fb/Fb.h"

namespace {
bool SodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}
}  // namespace

QString TMainPassword::HashOf(const QString& password) {
  if (!SodiumReady()) return {};
  const QByteArray pw = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.constData(), (unsigned long long)pw.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return QString::fromLatin1(out);
}

bool TMainPassword::IsHash(const QString& stored) {
  return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) &&
         stored.size() < int(crypto_pwhash_STRBYTES);
}

void TMainPassword::SetPassword(const QString& password) {
  const QString h = HashOf(password);
  if (h.isEmpty()) throw std::runtime_error("password hashing failed");
  hash_ = h;
  unreadable_ = false;
}

bool TMainPassword::SetHash(const QString& hash) {
  if (!IsHash(hash)) return false;
  hash_ = hash;
  unreadable_ = false;
  return true;
}

bool TMainPassword::Check(const QString& text) const {
  if (unreadable_) return false;
  if (hash_.isEmpty()) return text == settings_->DefaultChiefPassword;
  if (!SodiumReady()) return false;
  const QByteArray h = hash_.toLatin1();
  const QByteArray pw = text.toUtf8();
  return crypto_pwhash_str_verify(h.constData(), pw.constData(), (unsigned long long)pw.size()) == 0;
}

void LoadMainPasswordHash(fb::Transaction& tx, TMainPassword& target) {
  bool hasRow = false;
  QString stored;
  try {
    fb::Query q(tx, QStringLiteral("select MainPsw from SirtanSystem"));
    q.Open();
    if (!q.Eof()) {
      hasRow = true;
      if (!q.Field(QStringLiteral("MAINPSW")).IsNull()) stored = q.Field(QStringLiteral("MAINPSW")).AsString();
      else stored = target.settings_->DefaultChiefPassword;
    } else {
      stored = target.settings_->DefaultChiefPassword;
    }
  } catch (const fb::Error&) {
    // Whatever the chief password is, it is not known: the default must not let anyone in.
    target.MarkUnreadable();
    throw;
  }
  if (target.SetHash(stored)) return;

  // A plain password: keep only its hash, in memory and in the database.
  TMainPassword hashed(*target.settings_);
  hashed.SetPassword(stored);
  target = hashed;
  if (hasRow) StoreMainPassword(tx, hashed.Hash());
  else {
    fb::CommitOrRollback(tx, [&] {
      fb::Query ins(tx, QStringLiteral("insert into SirtanSystem (NRec, MainPsw) values (1, :MainPsw)"));
      ins.SetString(QStringLiteral("MainPsw"), hashed.Hash());
      ins.Execute();
      ins.Close();
    });
  }
}

void StoreMainPassword(fb::Transaction& tx, const QString& hash) {
  fb::CommitOrRollback(tx, [&] {
    fb::Query q(tx, QStringLiteral("update SirtanSystem set MainPsw=:MainPsw"));
    q.SetString(QStringLiteral("MainPsw"), hash);
    q.Execute();
    q.Close();
  });
}

void WidenMainPasswordColumn(fb::Transaction& tx) {
  int length = 0;
  {
    fb::Query q(tx, QStringLiteral(
                        "select f.RDB$CHARACTER_LENGTH as Len from RDB$RELATION_FIELDS r "
                        "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                        "where r.RDB$RELATION_NAME = 'SIRTANSYSTEM' and r.RDB$FIELD_NAME = 'MAINPSW'"));
    q.Open();
    if (q.Eof()) return;  // no such column: nothing to widen here
    length = q.Field(QStringLiteral("LEN")).AsInt();
  }
  if (length >= kMainPasswordColumnLength) return;
  fb::CommitOrRollback(tx, [&] {
    fb::ExecSql(tx, QStringLiteral("alter table SirtanSystem alter MainPsw type varchar(%1)")
                        .arg(kMainPasswordColumnLength));
  });
}
