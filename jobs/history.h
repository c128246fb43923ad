#pragma once
#include "jobs/changelog.h"
#include "table/records.h"
#include "table/tableactions.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tevrin {

// Every save that replaces a satellite's table records what changed in the
// history (changes.jsonl), whoever saves.
//
// One save is one step under the data folder's lock: read the saved table,
// compare, write the new table under temporary names, write the history with
// the entry, then give the new table its name. So a save and its entry land
// together:
// - a failure up to the history's write keeps the previous table and writes
//   no entry;
// - an entry whose table never took its name (the process ended, the rename
//   failed) names the digest of the table it replaced, which is still there:
//   ReadHistory leaves it out, and the next write drops it.
// The first save of a satellite records nothing: there is nothing to compare
// with.

enum class SaveSource { Window, Cli, Watch };
QString SaveSourceKey(SaveSource source);  // "window", "cli", "watch"

// A gone channel and a new one of the same exact name on another satellite
// within this many days are one channel that went across.
constexpr int kAcrossSatellitesDays = 30;

// The history as the saved tables stand: entries whose save never landed are
// left out. Damage as ReadChangeLog reports it. `knownDigests` gives the
// tables' digests the caller has already read, by satellite.
ChangeLogContents ReadHistory(const QString& path = ChangeLogPath(),
                              const QHash<QString, QByteArray>& knownDigests = {});

struct RecordedSave {
  SaveResult result = SaveResult::EmptyTable;
  std::optional<ChangeEntry> entry;  // what the history got
  QString logDamage;                 // a damaged history was found...
  QString logSetAside;               // ...and set aside there; a new one was started
};

// Replaces the saved table of `satellite` by `table` and records the entry.
// `mayReplace` is asked before the lock is taken (it may ask the user). Write
// failures throw TevrinError saying what was not saved; the lock's deadline
// too (DataFolderLock).
RecordedSave SaveAndRecord(const QString& satellite, const ChannelTable& table, const QDate& today,
                           SaveSource source, const std::function<bool(const QDate& modified)>& mayReplace,
                           const QDateTime& now = QDateTime::currentDateTime());

// «Сохранить»: an empty table does nothing; before any scan the caption is
// empty (writing "Base/.rec" would serve nobody); an existing file is replaced
// only when `replace` answers yes for its modification date.
SaveOutcome SaveScannedTable(const QString& groupCaption, const ChannelTable& table, const QDate& today,
                             const std::function<bool(const QDate& modified)>& replace,
                             SaveSource source = SaveSource::Window, RecordedSave* recorded = nullptr);

// The entries as the history holds them now: a later save of the same run may
// have linked a channel to its satellite. An entry no longer there stays as given.
std::vector<ChangeEntry> AsRecordedNow(const std::vector<ChangeEntry>& entries);

// Gives each gone channel of `entry` the satellite where a new channel of the
// same exact name appeared within kAcrossSatellitesDays before it, and each
// new one the satellite it left; the matching change in `history` gets the
// other side.
void LinkAcrossSatellites(ChangeEntry& entry, std::vector<ChangeEntry>& history);

}  // namespace tevrin
