#pragma once
// One console per program folder: an exclusive lock on "sirtanpult.lock" in the folder,
// held for the life of the object. The kernel drops the lock when the process ends,
// so a crashed console never blocks the next start.
#include <QString>

class SingleInstance {
 public:
  explicit SingleInstance(const QString& folder);  // the program folder
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the folder; false when another console holds it
  // (OtherRunning()) or the lock file cannot be opened (ErrorText()).
  bool Acquire();
  bool Held() const { return fd_ >= 0; }
  bool OtherRunning() const { return otherRunning_; }
  QString ErrorText() const { return error_; }
  QString LockPath() const { return path_; }

  static constexpr const char* kLockFileName = "sirtanpult.lock";

 private:
  QString path_;
  QString error_;
  int fd_ = -1;
  bool otherRunning_ = false;
};
