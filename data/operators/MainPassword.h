#pragma once
// The chief's password (НПЦН). Kept only as a salted Argon2id hash (libsodium
// crypto_pwhash_str): SirtanSystem.MainPsw holds the hash, memory holds the hash.
// A plain value found in an existing database is accepted once and replaced by its hash.
// The password of a database without one is the setting DefaultChiefPassword ("qxj").
#include <QString>

struct TSettings;
namespace fb {
class Transaction;
}

// Room the stored hash needs in SirtanSystem.MainPsw.
inline constexpr int kMainPasswordColumnLength = 128;

class TMainPassword {
 public:
  // Until a hash is set the password is the setting DefaultChiefPassword (read when checked).
  explicit TMainPassword(const TSettings& settings) : settings_(&settings) {}

  // Argon2id string of a password; empty on failure (out of memory).
  static QString HashOf(const QString& password);
  static bool IsHash(const QString& stored);
  friend void LoadMainPasswordHash(fb::Transaction& tx, TMainPassword& target);

  void SetPassword(const QString& password);    // hashes it
  bool SetHash(const QString& hash);            // false (unchanged) when not a hash
  QString Hash() const { return hash_; }
  // The stored hash could not be read: no password is accepted (the built-in default neither)
  // until a hash is set or read again.
  void MarkUnreadable() {
    hash_.clear();
    unreadable_ = true;
  }
  bool Unreadable() const { return unreadable_; }
  // CheckMainPassword: exact, case-sensitive comparison with the chief password.
  bool Check(const QString& text) const;

 private:
  const TSettings* settings_;
  QString hash_;  // empty: DefaultChiefPassword
  bool unreadable_ = false;
};

// Reads SirtanSystem.MainPsw into `target`; when the read fails, `target` is marked unreadable
// (the chief login is refused) and the error is thrown. A hash is taken as it is; a plain value
// (or none) is hashed, written back in place of the plain text and committed.
// Throws fb::Error; on a failed write the hash stays in memory and the plain value in the
// database until the next start.
void LoadMainPasswordHash(fb::Transaction& tx, TMainPassword& target);

// Stores the hash of a new password and commits. Throws fb::Error (rolled back).
void StoreMainPassword(fb::Transaction& tx, const QString& hash);

// Widens SirtanSystem.MainPsw to kMainPasswordColumnLength characters when it is narrower
// (databases made before the password was hashed). Commits. Throws fb::Error.
void WidenMainPasswordColumn(fb::Transaction& tx);
