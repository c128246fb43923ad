/*
 * Keeps the list of watched satellites in the settings file, lets only one watch run hold the lock
 * file at a time, and turns a run's outcomes into change entries. SetSatelliteWatched reads and
 * writes the list under the data folder's lock. TryLockWatch either returns the held lock or a
 * one-line refusal. ChangeEntriesOf prefers what a save recorded and falls back to the compared
 * rows.
 */
#include "jobs/watch.h"

#include "base/datafolderlock.h"
#include "base/paths.h"
#include "base/profile.h"

#include <QDir>
#include <QFileInfo>

namespace tevrin {
namespace {

const QChar kWatchSeparator = QLatin1Char(';');

}  // namespace

QStringList WatchedSatellites(const QString& settingsPath) {
  QStringList names;
  const QString value = GetPrivateProfileString(kWatchSection, kWatchKey, QString(), settingsPath);
  // Pieces are trimmed after the split, so "a; ;b;a" gives "a" and "b": the blank piece is skipped
  // and the repeat is dropped.
  for (const QString& piece : value.split(kWatchSeparator, Qt::SkipEmptyParts)) {
    const QString name = piece.trimmed();
    if (!name.isEmpty() && !names.contains(name)) names << name;
  }
  return names;
}

bool SaveWatchedSatellites(const QString& settingsPath, const QStringList& names) {
  return WritePrivateProfileString(kWatchSection, kWatchKey, names.join(kWatchSeparator), settingsPath);
}

bool SetSatelliteWatched(const QString& settingsPath, const QString& satellite, bool watched) {
  // Locks the settings file's folder so that a concurrent change cannot fall between this read and
  // write.
  const DataFolderLock lock(QFileInfo(settingsPath).absolutePath());
  QStringList names = WatchedSatellites(settingsPath);
  // Already in the wanted state: returns true without writing.
  if (names.contains(satellite) == watched) return true;
  if (watched) names << satellite;
  else names.removeAll(satellite);
  return SaveWatchedSatellites(settingsPath, names);
}

QString WatchLockPath() { return BesideExe(QStringLiteral("watch.lock")); }

WatchLockResult TryLockWatch(const QString& lockPath) {
  WatchLockResult result;
  auto lock = std::make_unique<QLockFile>(lockPath);
  // Age never makes a lock stale: a run over many slow charts may hold it for
  // long. Only a holder that no longer runs does.
  lock->setStaleLockTime(0);
  // Does not wait: a held lock refuses at once.
  if (lock->tryLock(0)) {
    result.lock = std::move(lock);
    return result;
  }
  qint64 pid = 0;
  QString host, application;
  switch (lock->error()) {
    case QLockFile::LockFailedError:
      // The holder's details may be unreadable; the refusal then names no process.
      if (lock->getLockInfo(&pid, &host, &application))
        result.refusal = QStringLiteral("наблюдение уже идёт (процесс %1); этот запуск не начат").arg(pid);
      else result.refusal = QStringLiteral("наблюдение уже идёт; этот запуск не начат");
      break;
    case QLockFile::PermissionError:
      result.refusal =
          QStringLiteral("нет прав на создание файла блокировки: ") + QDir::toNativeSeparators(lockPath);
      break;
    default:
      result.refusal = QStringLiteral("файл блокировки не создан: ") + QDir::toNativeSeparators(lockPath);
      break;
  }
  return result;
}

std::vector<ChangeEntry> ChangeEntriesOf(const std::vector<SatelliteOutcome>& outcomes,
                                         const QDateTime& time) {
  std::vector<ChangeEntry> entries;
  for (const SatelliteOutcome& outcome : outcomes) {
    // A save recorded what it replaced, under the lock: that is the change.
    if (!outcome.savedPath.isEmpty()) {
      if (outcome.recorded) entries.push_back(*outcome.recorded);
      continue;
    }
    // Only runs that ended Ok with a comparison have rows to report; NoPreviousTable and failures
    // are skipped.
    if (outcome.status != FlowStatus::Ok || !outcome.comparison) continue;
    ChangeEntry entry = ChangeEntryFromRows(outcome.satellite(), time, outcome.changedRows);
    // An entry with no new and no gone rows is left out.
    if (entry.newCount + entry.goneCount > 0) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tevrin
