#pragma once
#include "table/channeltable.h"
#include "table/typedchanges.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tevrin {

// The change history: one entry per save that replaced a satellite's table
// and changed something in it, whoever saved (the window, tevrin-cli, the
// watch).
//
// File: "changes.jsonl" in the data folder, UTF-8, one JSON object a line in
// the order written (oldest first), its keys in alphabetical order:
//   {"changes":[{"from":"12210 L.DVB-S","name":"Кино","to":"11025 V.DVB-S2","type":"moved"}],
//    "gone":[{"name":"Кино","transponder":"12210 L.DVB-S"}],"goneCount":1,
//    "new":[{"name":"Кино","transponder":"11025 V.DVB-S2"}],"newCount":1,
//    "satellite":"Hot Bird 13.0°E","source":"window","tableAfter":"<hex>","tableBefore":"<hex>",
//    "time":"2026-05-01T03:30:12+03:00"}
// Times are local, to the second, with their offset from UTC. "new"/"gone"
// and their counts are the comparison's: a moved channel is one new and one
// gone there. "changes" types them (TypedChange; keys left out when empty).
// "tableBefore"/"tableAfter" are the BLAKE2b-256 digests of the saved table's
// bytes before and after the save. Entries of older versions lack "changes",
// "source" and the digests, and read as their new and gone channels. Counts
// are whole; the lists hold at most kChangeListMax channels each, "changes"
// at most kTypedChangesMax.

struct ChangedChannel {
  QString transponder;
  QString name;
  bool operator==(const ChangedChannel&) const = default;
};

struct ChangeEntry {
  QDateTime time;
  QString satellite;
  int newCount = 0;
  int goneCount = 0;
  std::vector<ChangedChannel> added;   // rows the comparison marked new, in table order
  std::vector<ChangedChannel> gone;    // rows it appended as gone
  QString source;                      // "window", "cli", "watch"; empty in older entries
  std::vector<TypedChange> changes;    // empty in older entries
  QByteArray tableBefore, tableAfter;  // lower-case hex digests; empty when unknown
  bool operator==(const ChangeEntry&) const = default;

  // The typed changes, or for an older entry its new and gone channels.
  std::vector<TypedChange> typedChanges() const;
  bool empty() const { return newCount + goneCount == 0 && changes.empty(); }
};

constexpr int kChangeListMax = 500;                      // channels kept per list of one entry
constexpr int kTypedChangesMax = 2 * kChangeListMax;     // typed changes kept per entry
constexpr qint64 kChangeLogMaxBytes = 1024 * 1024;       // older entries go beyond this
constexpr qint64 kChangeLogReadLimit = 8 * 1024 * 1024;  // a larger file is not ours: damaged

QString ChangeLogPath();  // changes.jsonl beside the other files of the tool

// The entry of a compared table: its rows marked "+" and "-".
ChangeEntry ChangeEntryFromRows(const QString& satellite, const QDateTime& time,
                                const std::vector<ChannelRow>& rows);

QByteArray ChangeEntryJson(const ChangeEntry& entry);  // one line, without its "\n"
// Nothing for a line that is not a whole, sound entry.
std::optional<ChangeEntry> ChangeEntryFromJson(const QByteArray& line);

struct ChangeLogContents {
  std::vector<ChangeEntry> entries;  // oldest first
  QString damage;                    // why the file cannot be read as a log; empty when sound or absent
};

// Reads the log; a missing file is an empty log. A link, a folder, an
// oversized file or any line that is not a sound entry makes it damaged:
// `damage` says which, and no entry is returned.
ChangeLogContents ReadChangeLog(const QString& path);

// Renames a damaged log to "<name>.damaged-YYYYMMDD-HHMMSS" (plus a number
// when taken) and returns that path; empty when the rename failed.
QString SetChangeLogAside(const QString& path, const QDateTime& now);

// Replaces the log by `entries` (oldest first), dropping the oldest until the
// file fits in `maxBytes`; the newest entry always stays. Atomic, never
// through a link. Throws TevrinError with the system's text when writing fails.
void WriteChangeLog(const QString& path, const std::vector<ChangeEntry>& entries,
                    qint64 maxBytes = kChangeLogMaxBytes);

// The entries newest first; of two with the same time, the one written later.
std::vector<ChangeEntry> NewestFirst(std::vector<ChangeEntry> entries);

}  // namespace tevrin
