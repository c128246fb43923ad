/*
 * Finds the folders where the banner's web engine module is looked for, and checks that shared
 * memory can be created, grown and mapped before that engine is loaded.
 */
#include "web/bannermodule.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tevrin {

QStringList BannerModuleFolders(const QString& exeDir) {
  // Set by the build from the install layout: bin/ to lib/<multiarch>/tevrin.
  const QString privateFolder =
      QDir::cleanPath(exeDir + QLatin1Char('/') + QStringLiteral(TEVRIN_MODULE_RELDIR));
  return {QDir::cleanPath(exeDir), privateFolder};
}

QString WebEngineMissing(const QString& sharedMemoryDir) {
  constexpr size_t kProbeBytes = 4096;
  // The process id in the name keeps runs that probe at the same time apart.
  const QByteArray probe =
      QFile::encodeName(QDir(sharedMemoryDir).filePath(QStringLiteral(".tevrin-probe-%1").arg(::getpid())));
  // O_EXCL and O_NOFOLLOW refuse an existing file or link, so the probe only ever works on a file
  // it has just made.
  const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return QStringLiteral("no shared memory in %1: %2")
        .arg(sharedMemoryDir, QString::fromLocal8Bit(std::strerror(errno)));
  ::unlink(probe.constData());
  QString why;
  // Grown to one 4096-byte page, then mapped shared for reading and writing, as the engine will
  // need.
  if (::ftruncate(fd, kProbeBytes) != 0) {
    why = QStringLiteral("shared memory in %1 cannot grow: %2")
              .arg(sharedMemoryDir, QString::fromLocal8Bit(std::strerror(errno)));
  } else if (void* map = ::mmap(nullptr, kProbeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
             map == MAP_FAILED) {
    why = QStringLiteral("shared memory in %1 cannot be mapped: %2")
              .arg(sharedMemoryDir, QString::fromLocal8Bit(std::strerror(errno)));
  } else {
    ::munmap(map, kProbeBytes);
  }
  ::close(fd);
  // Empty when every step passed, else the first step that failed with its system error.
  return why;
}

}  // namespace tevrin
