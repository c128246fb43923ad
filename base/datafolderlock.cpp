#include "base/datafolderlock.h"

#include "base/errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tevrin {
namespace {

// flock() locks an open file description, so a second open in this process
// would wait for the first: the process holds one, counted.
struct Held {
  std::mutex mutex;
  int fd = -1;
  int depth = 0;
  QString path;
};
Held& Holder() {
  static Held held;
  return held;
}

constexpr int kPollMs = 20;

}  // namespace

QString DataFolderLock::LockPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("tevrin.lock"));
}

DataFolderLock::DataFolderLock(const QString& folder, int waitMs) {
  const QString path = LockPath(folder);
  Held& held = Holder();
  {
    const std::lock_guard guard(held.mutex);
    if (held.depth > 0 && held.path == path) {
      ++held.depth;
      counted_ = true;
      return;
    }
  }
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // no lock to be had here: the write reports the folder
  const QDeadlineTimer deadline(waitMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
      ::close(fd);
      throw TevrinError(QStringLiteral("Каталог данных занят другим процессом Tevrin дольше %1 с: %2")
                            .arg(waitMs / 1000)
                            .arg(QDir::toNativeSeparators(folder)));
    }
    QThread::msleep(kPollMs);
  }
  const std::lock_guard guard(held.mutex);
  held.fd = fd;
  held.depth = 1;
  held.path = path;
  counted_ = true;
}

DataFolderLock::~DataFolderLock() {
  if (!counted_) return;
  Held& held = Holder();
  const std::lock_guard guard(held.mutex);
  if (--held.depth > 0) return;
  ::close(held.fd);  // releases the lock
  held.fd = -1;
  held.path.clear();
}

}  // namespace tevrin
