/*
 * Names per-scan scratch files cache-<pid>-<n>.txt in the first writable of the executable's
 * folder, the runtime folder and the temporary folder, and later deletes old ones whose process
 * has ended; both sides recognise the name through one pattern.
 */
#include "scan/scratchfile.h"

#include "base/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>

#include <atomic>
#include <cerrno>

namespace tevrin {
namespace {

// Shared by all threads; fetch_add gives each call its own number, starting at 1.
std::atomic<quint64> gScratchCount{0};

QString ScratchFolder() {
  QString data = ExeDir();
  if (IsWritableFolder(data)) return data;
  // Read directly: Qt's own look-up warns on stderr when it is unset.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && IsWritableFolder(runtime)) return runtime + QLatin1Char('/');
  return QDir::tempPath() + QLatin1Char('/');
}

// Signal 0 only probes: ESRCH means no such process, while EPERM (alive, not ours) counts as
// running; pid 0 is rejected since kill would target the group.
bool ProcessHasEnded(qint64 pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

QString NewScratchFilePath() {
  return ScratchFolder() + QStringLiteral("cache-%1-%2.txt")
                               .arg(QCoreApplication::applicationPid())
                               .arg(gScratchCount.fetch_add(1) + 1);
}

bool IsScratchFileName(const QString& name, qint64* pid) {
  static const QRegularExpression pattern(QStringLiteral("^cache-([0-9]{1,10})-[0-9]{1,20}\\.txt$"));
  const QRegularExpressionMatch match = pattern.match(name);
  if (!match.hasMatch()) return false;
  if (pid) *pid = match.captured(1).toLongLong();
  return true;
}

int RemoveStaleScratchFiles(const QString& dir, std::chrono::seconds minimumAge) {
  int removed = 0;
  // Example: a minimumAge of 3600 s keeps any file modified within the last hour.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-minimumAge.count());
  for (const QFileInfo& file : QDir(dir).entryInfoList({QStringLiteral("cache-*.txt")}, QDir::Files)) {
    qint64 pid = 0;
    if (!IsScratchFileName(file.fileName(), &pid) || file.isSymLink()) continue;
    if (file.lastModified() > before || !ProcessHasEnded(pid)) continue;
    if (QFile::remove(file.filePath())) ++removed;
  }
  return removed;
}

}  // namespace tevrin
