/*
 * Saves a satellite's channel table and records what changed in the history, under the data
 * folder's lock. It also reads that history back without the entries whose table never replaced
 * the old one. SaveAndRecord compares the saved table with the new one to build an entry stamped
 * with the old table's digest. The writer's callback then adds the new table's digest, links gone
 * and new channels across satellites and rewrites the log. ReadHistory checks the newest entry of
 * each satellite against the table on disk, and a failed save rewrites the log from that filtered
 * view.
 */
#include "jobs/history.h"

#include "base/datafolderlock.h"
#include "base/errors.h"
#include "base/paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace tevrin {
namespace {

QByteArray Hex(const RecordFileStamp& stamp) { return stamp.digest.toHex(); }

// The digest of the saved table's bytes as they stand, hashed as they are
// read: no record is decoded. Nothing when the file cannot be read.
std::optional<QByteArray> CurrentTableDigest(const QString& satellite) {
  QFile file(SavedTablePath(satellite));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(kStampHash);
  // A read that fails part way gives no digest rather than a partial one, so ReadHistory keeps the
  // entry instead of judging it.
  if (!hash.addData(&file)) return std::nullopt;
  return hash.result().toHex();
}

// newCount and goneCount keep the full sizes even when the name lists stop at kChangeListMax, so a
// summary may count more channels than it names; typed changes are cut to kTypedChangesMax.
ChangeEntry EntryOf(const QString& satellite, const QDateTime& now, SaveSource source,
                    const TableChanges& diff) {
  ChangeEntry entry;
  entry.time = now;
  entry.satellite = satellite;
  entry.source = SaveSourceKey(source);
  entry.newCount = static_cast<int>(diff.added.size());
  entry.goneCount = static_cast<int>(diff.gone.size());
  // Both lists share one loop and one cap: each pair is the diff's rows and the entry's list they
  // fill.
  for (const auto& [rows, list] : {std::pair{&diff.added, &entry.added}, std::pair{&diff.gone, &entry.gone}})
    for (const ChannelRow& row : *rows) {
      if (static_cast<int>(list->size()) == kChangeListMax) break;
      list->push_back({row.transponder(), row.name()});
    }
  entry.changes = diff.changes;
  if (static_cast<int>(entry.changes.size()) > kTypedChangesMax) entry.changes.resize(kTypedChangesMax);
  return entry;
}

// The other side of a channel that went across: a change of `wanted` type and
// `name` on another satellite, not linked yet, newest first.
struct Side {
  const QString* satellite = nullptr;
  TypedChange* change = nullptr;
};
// Looks only at entries of other satellites timed from kAcrossSatellitesDays before the entry up
// to the entry itself, newest first, and returns the first unlinked match. The pointers point into
// `history` and hold only while that vector is left unchanged.
Side OtherSide(std::vector<ChangeEntry>& history, const ChangeEntry& entry, ChangeType wanted,
               const QString& name) {
  const QDateTime since = entry.time.addDays(-kAcrossSatellitesDays);
  // Counts down from size(), so an empty history runs no pass.
  for (size_t i = history.size(); i-- > 0;) {
    ChangeEntry& h = history[i];
    if (h.satellite == entry.satellite || h.time < since || h.time > entry.time) continue;
    for (TypedChange& c : h.changes) {
      const QString& linked = wanted == ChangeType::New ? c.fromSatellite : c.toSatellite;
      if (c.type == wanted && c.name == name && linked.isEmpty()) return {&h.satellite, &c};
    }
  }
  return {};
}

}  // namespace

QString SaveSourceKey(SaveSource source) {
  switch (source) {
    case SaveSource::Window: return QStringLiteral("window");
    case SaveSource::Cli: return QStringLiteral("cli");
    case SaveSource::Watch: return QStringLiteral("watch");
  }
  // Reached only for a value outside the enum: the key is then empty.
  return {};
}

// Matches by satellite and both digests. An entry without tableAfter, such as one built from rows
// rather than a save, is never replaced.
std::vector<ChangeEntry> AsRecordedNow(const std::vector<ChangeEntry>& entries) {
  if (entries.empty()) return entries;
  const std::vector<ChangeEntry> history = ReadHistory().entries;
  std::vector<ChangeEntry> now = entries;
  for (ChangeEntry& entry : now)
    for (const ChangeEntry& stored : history)
      if (stored.satellite == entry.satellite && !entry.tableAfter.isEmpty() &&
          stored.tableAfter == entry.tableAfter && stored.tableBefore == entry.tableBefore) {
        entry = stored;
        break;
      }
  return now;
}

// Only Gone and New changes whose link is still empty are linked, and OtherSide takes only
// unlinked partners, so each pair links once. For example, «X» gone from Hot Bird with «X» new on
// Amos ten days before: the gone change gets toSatellite Amos, and the Amos change gets
// fromSatellite Hot Bird.
void LinkAcrossSatellites(ChangeEntry& entry, std::vector<ChangeEntry>& history) {
  for (TypedChange& c : entry.changes) {
    const bool gone = c.type == ChangeType::Gone, added = c.type == ChangeType::New;
    if ((!gone && !added) || !(gone ? c.toSatellite : c.fromSatellite).isEmpty()) continue;
    const Side there = OtherSide(history, entry, gone ? ChangeType::New : ChangeType::Gone, c.name);
    if (!there.change) continue;
    (gone ? c.toSatellite : c.fromSatellite) = *there.satellite;
    (gone ? there.change->fromSatellite : there.change->toSatellite) = entry.satellite;
  }
}

ChangeLogContents ReadHistory(const QString& path, const QHash<QString, QByteArray>& knownDigests) {
  ChangeLogContents log = ReadChangeLog(path);
  QHash<QString, size_t> newest;
  // insert replaces, so each satellite ends with its last entry's index; only those newest entries
  // are checked.
  for (size_t i = 0; i < log.entries.size(); ++i) newest.insert(log.entries[i].satellite, i);
  std::vector<size_t> unlanded;
  for (const size_t i : newest) {
    const ChangeEntry& entry = log.entries[i];
    // Without a before digest, or with before equal to after, the disk cannot show whether the
    // save landed.
    if (entry.tableBefore.isEmpty() || entry.tableBefore == entry.tableAfter) continue;
    const auto known = knownDigests.constFind(entry.satellite);
    const std::optional<QByteArray> current = known != knownDigests.cend()
                                                  ? std::optional<QByteArray>(*known)
                                                  : CurrentTableDigest(entry.satellite);
    // The table on disk still has the digest the entry says it replaced, so that save never landed
    // and its entry is dropped.
    if (current == entry.tableBefore) unlanded.push_back(i);
  }
  // Erasing from the highest index down keeps the lower indices valid.
  std::sort(unlanded.rbegin(), unlanded.rend());
  for (const size_t i : unlanded) log.entries.erase(log.entries.begin() + static_cast<std::ptrdiff_t>(i));
  return log;
}

RecordedSave SaveAndRecord(const QString& satellite, const ChannelTable& table, const QDate& today,
                           SaveSource source, const std::function<bool(const QDate& modified)>& mayReplace,
                           const QDateTime& now) {
  RecordedSave out;
  // An empty table writes nothing and returns the default EmptyTable result with no entry.
  if (table.count() == 0) return out;
  const QFileInfo existing(SavedTablePath(satellite));
  // Asked before the lock, so a question to the user does not hold the folder.
  if (existing.exists() && !mayReplace(existing.lastModified().date())) {
    out.result = SaveResult::Kept;
    return out;
  }
  // Held until return, across the read, the table's write and the log's write.
  const DataFolderLock lock(ExeDir());
  std::vector<SavedRecord> before;
  RecordFileStamp beforeStamp;
  std::optional<ChangeEntry> entry;
  // No readable earlier table means nothing to compare: the first save records no entry.
  if (ReadSatelliteTable(satellite, before, &beforeStamp)) {
    entry = EntryOf(satellite, now, source, CompareTables(before, table.rows()));
    entry->tableBefore = Hex(beforeStamp);
    // An unchanged table is still saved, but it adds nothing to the history.
    if (entry->empty()) entry.reset();
  }
  const QString logPath = ChangeLogPath();
  bool logged = false;
  const auto writeEntry = [&](const RecordFileStamp& written) {
    if (!entry) return;
    entry->tableAfter = Hex(written);
    // The table of this satellite was read above: its digest is known.
    ChangeLogContents log = ReadHistory(logPath, {{satellite, entry->tableBefore}});
    if (!log.damage.isEmpty()) {
      out.logDamage = log.damage;
      // If the damaged log cannot be renamed, the save fails instead of writing over it.
      out.logSetAside = SetChangeLogAside(logPath, now);
      if (out.logSetAside.isEmpty())
        throw TevrinError(
            QStringLiteral("журнал изменений повреждён (%1) и не переименован").arg(log.damage));
    }
    // Linked before the push, so the entry cannot pair with itself.
    LinkAcrossSatellites(*entry, log.entries);
    log.entries.push_back(*entry);
    try {
      WriteChangeLog(logPath, log.entries);
    } catch (const TevrinError& e) {
      throw TevrinError(QStringLiteral("журнал изменений не записан: ") + e.message());
    }
    logged = true;
  };
  try {
    // mayReplace has already answered, so the writer is told yes unconditionally.
    out.result = SaveSatelliteTable(
        satellite, table, today, [](const QDate&) { return true; }, writeEntry);
  } catch (const TevrinError&) {
    // The entry of a table that did not take its name: dropped now if the
    // disk lets us, else by the next read.
    if (logged) {
      try {
        // ReadHistory leaves out the entry whose table kept the old digest, so rewriting from it
        // drops that entry. A failure here is swallowed because the next read leaves it out
        // anyway.
        WriteChangeLog(logPath, ReadHistory(logPath).entries);
      } catch (const TevrinError&) {
      }
    }
    throw;
  }
  out.entry = std::move(entry);
  return out;
}

SaveOutcome SaveScannedTable(const QString& groupCaption, const ChannelTable& table, const QDate& today,
                             const std::function<bool(const QDate& modified)>& replace, SaveSource source,
                             RecordedSave* recorded) {
  if (table.count() == 0) return SaveOutcome::Empty;
  if (groupCaption.isEmpty()) return SaveOutcome::NoScan;
  RecordedSave saved = SaveAndRecord(groupCaption, table, today, source, replace);
  // SaveAndRecord gives Saved or Kept here, since an empty table returned above; Kept reads as
  // Declined.
  const SaveOutcome outcome = saved.result == SaveResult::Saved ? SaveOutcome::Saved : SaveOutcome::Declined;
  if (recorded) *recorded = std::move(saved);
  return outcome;
}

}  // namespace tevrin
