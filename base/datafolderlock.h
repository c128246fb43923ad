#pragma once
#include <QString>

namespace tevrin {

// The data folder's lock: one writer at a time of the files the window,
// tevrin-cli and the watch share there (MyIni.ini's read-modify-write). An
// advisory lock on "tevrin.lock" in the folder, which the system releases when
// its holder ends however it ends. A process takes it once however often it
// nests. A folder where the lock cannot be made (read-only, gone) is not
// locked: the write that follows fails and says so itself.
class DataFolderLock {
 public:
  static constexpr int kWaitMs = 10000;

  // Waits at most `waitMs` for another holder, then throws TevrinError naming
  // the folder.
  explicit DataFolderLock(const QString& folder, int waitMs = kWaitMs);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  static QString LockPath(const QString& folder);  // folder + "/tevrin.lock"

 private:
  bool counted_ = false;
};

}  // namespace tevrin
