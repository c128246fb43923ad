#pragma once
#include "jobs/changelog.h"
#include "jobs/changewords.h"
#include "jobs/satelliteflow.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tevrin {

// The satellites the command line's watch goes over, kept in MyIni.ini beside
// the window's own sections: section "Watch", key "Satellites", the catalogue
// names in the order added, separated by ";". The window reads and writes its
// keys one by one and leaves every other section as it is.
inline const QString kWatchSection = QStringLiteral("Watch");
inline const QString kWatchKey = QStringLiteral("Satellites");

// The names as stored, blanks around each removed, without repeats; empty
// when the file, the section or the key is missing.
QStringList WatchedSatellites(const QString& settingsPath);
// Replaces the list; false when the file cannot be written.
bool SaveWatchedSatellites(const QString& settingsPath, const QStringList& names);
// Puts `satellite` on the list (at its end) or takes it off, read and written
// under the data folder's lock; false when the file cannot be written.
bool SetSatelliteWatched(const QString& settingsPath, const QString& satellite, bool watched);

// One watch run at a time per data folder. The lock file names the process
// that holds it; a lock left by a process that is gone (killed, crashed) is
// stale and taken over, whatever its age, so a long run is never taken for a
// dead one.
QString WatchLockPath();  // watch.lock beside the other files of the tool
struct WatchLockResult {
  std::unique_ptr<QLockFile> lock;  // held while it lives; empty when refused
  QString refusal;                  // one line for the user when refused
};
WatchLockResult TryLockWatch(const QString& lockPath);

// The changes of a run, in the order of the outcomes: what each save recorded
// in the history, or for a satellite compared and not saved, its new and gone
// rows.
std::vector<ChangeEntry> ChangeEntriesOf(const std::vector<SatelliteOutcome>& outcomes,
                                         const QDateTime& time);

}  // namespace tevrin
