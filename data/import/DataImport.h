#pragma once
// Copies the catalogue of another database of the same kind (an older installation's, or
// another console's) into the main database, table by table and column by column by name.
// Runs on a thread of its own: it opens its own attachments to both databases, so the window
// stays responsive; progress is reported through a callback (called on that thread).
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace fb {
class Database;
class Transaction;
}  // namespace fb

struct TImportStep {
  QString Caption;
  int Copied = 0;
  int Failed = 0;   // rows refused by the destination or left out (their object was not copied)
  QString Error;    // "Не удается перенести " + caption + ": " + text when the step itself failed
};

struct TImportResult {
  QString OpenError;  // the source (or destination) could not be opened: nothing copied
  std::vector<TImportStep> Steps;
  bool Complete() const;  // opened, and no step failed and no row failed
  QString Summary() const;  // the closing text: per step rows copied/failed, then the verdict
};

class TDataImport {
 public:
  struct TOptions {
    QString Source;       // file or server name of the source database
    QString Destination;  // the main database
    QString User = QStringLiteral("SYSDBA");
    QString Password;
    bool ImportLog = false;
  };
  // (caption of the step, rows copied so far in it)
  using TProgress = std::function<void(const QString&, int)>;

  explicit TDataImport(TOptions options, TProgress progress = {});
  TImportResult Run();

  static QString DoneText() {
    return QStringLiteral("Импорт завершен. Для работы с новыми данными следует перезапустить программу.");
  }

 private:
  enum class RefKind { None, Object };
  struct TCopy {
    QString Table;      // source table (its column types are read from the catalogue)
    QString Select, Insert, Caption;
    QString KeyColumn;  // given a new key when the source lacks it
    QString RefColumn;  // object reference to remap
    bool Objects = false;
    bool Pages = false;
    static TCopy Make(const char* table, const char* select, const char* insert, const QString& caption,
                      const QString& key = {}, const QString& ref = {}, bool objects = false, bool pages = false) {
      return {QString::fromLatin1(table), QString::fromLatin1(select), QString::fromLatin1(insert), caption, key, ref,
              objects, pages};
    }
  };
  void Copy(const TCopy& c);
  void CatchUpKeys(const QString& caption);
  int NewKey(fb::Transaction& tx);

  TOptions options_;
  TProgress progress_;
  fb::Database* source_ = nullptr;
  fb::Database* dest_ = nullptr;
  TImportResult result_;
  bool objectsWithoutId_ = false;
  std::map<int64_t, int32_t> newIdByCode_;  // objects without Id: source code -> new key
  std::set<int64_t> skippedObjects_;        // objects with Id that were not copied
  int64_t largestKey_ = 0;                  // the largest key copied into the destination
};
