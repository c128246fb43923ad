/*
 * Turns change-history entries into one-line JSON objects and back, and reads, moves aside and
 * rewrites the log file that holds them. ChangeEntryFromRows builds an entry from a compared
 * table's marked rows. ChangeEntryJson writes an entry as one line. ChangeEntryFromJson parses a
 * line back and rejects it for any wrong type, any count that is not whole, or any list longer
 * than its limit. ReadChangeLog runs that parser over every non-blank line and treats one bad line
 * as damage to the whole file. WriteChangeLog rewrites the whole file and drops the oldest lines
 * to fit a size budget, and NewestFirst orders entries for display.
 */
#include "jobs/changelog.h"

#include "base/errors.h"
#include "base/paths.h"
#include "base/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tevrin {
namespace {

// These keys are shared by the writer and the reader. A key renamed here no longer matches the
// lines already in the file.
const QString kTime = QStringLiteral("time");
const QString kSatellite = QStringLiteral("satellite");
const QString kNewCount = QStringLiteral("newCount");
const QString kGoneCount = QStringLiteral("goneCount");
const QString kNew = QStringLiteral("new");
const QString kGone = QStringLiteral("gone");
const QString kTransponder = QStringLiteral("transponder");
const QString kName = QStringLiteral("name");
const QString kSource = QStringLiteral("source");
const QString kChanges = QStringLiteral("changes");
const QString kTableBefore = QStringLiteral("tableBefore");
const QString kTableAfter = QStringLiteral("tableAfter");
const QString kType = QStringLiteral("type");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kChannels = QStringLiteral("channels");
const QString kToSatellite = QStringLiteral("toSatellite");
const QString kFromSatellite = QStringLiteral("fromSatellite");

// A whole non-negative number; JSON keeps every number as a double.
bool CountFromJson(const QJsonValue& value, int& out) {
  const double number = value.toDouble(-1);
  if (!value.isDouble() || number < 0 || number > 1e9 || number != static_cast<int>(number)) return false;
  out = static_cast<int>(number);
  return true;
}

// Only non-empty text fields are written, and channels only when positive. This matches
// TypedFromJson, which takes an absent key as nothing to set.
QJsonArray TypedJson(const std::vector<TypedChange>& changes) {
  QJsonArray array;
  for (const TypedChange& c : changes) {
    QJsonObject object{{kType, ChangeTypeKey(c.type)}};
    const auto put = [&object](const QString& key, const QString& text) {
      if (!text.isEmpty()) object.insert(key, text);
    };
    put(kName, c.name);
    put(kTransponder, c.transponder);
    put(kFrom, c.from);
    put(kTo, c.to);
    put(kToSatellite, c.toSatellite);
    put(kFromSatellite, c.fromSatellite);
    if (c.channels > 0) object.insert(kChannels, c.channels);
    array.append(object);
  }
  return array;
}

// Inside "changes", an item that is not an object becomes an empty object through toObject. Its
// missing type then fails the whole entry. A text field may be absent, but when present it must be
// a string.
bool TypedFromJson(const QJsonValue& value, std::vector<TypedChange>& out) {
  if (value.isUndefined()) return true;  // an older entry
  if (!value.isArray() || value.toArray().size() > kTypedChangesMax) return false;
  for (const auto& item : value.toArray()) {
    const QJsonObject object = item.toObject();
    const std::optional<ChangeType> type = ChangeTypeFromKey(object.value(kType).toString());
    if (!type) return false;
    TypedChange c;
    c.type = *type;
    for (const auto& [key, field] :
         {std::pair{&kName, &c.name}, std::pair{&kTransponder, &c.transponder}, std::pair{&kFrom, &c.from},
          std::pair{&kTo, &c.to}, std::pair{&kToSatellite, &c.toSatellite},
          std::pair{&kFromSatellite, &c.fromSatellite}}) {
      const QJsonValue text = object.value(*key);
      if (text.isUndefined()) continue;
      if (!text.isString()) return false;
      *field = text.toString();
    }
    const QJsonValue channels = object.value(kChannels);
    if (!channels.isUndefined() && !CountFromJson(channels, c.channels)) return false;
    out.push_back(std::move(c));
  }
  return true;
}

QJsonArray ChannelsJson(const std::vector<ChangedChannel>& channels) {
  QJsonArray array;
  for (const ChangedChannel& channel : channels)
    array.append(QJsonObject{{kTransponder, channel.transponder}, {kName, channel.name}});
  return array;
}

// A list may hold fewer channels than its count, because ChangeEntryFromRows keeps at most
// kChangeListMax while counting every row. It may never hold more. For example, a newCount of 600
// with 500 items passes, but a newCount of 2 with 3 items fails.
bool ChannelsFromJson(const QJsonValue& value, int count, std::vector<ChangedChannel>& out) {
  if (!value.isArray()) return false;
  const QJsonArray array = value.toArray();
  if (array.size() > count || array.size() > kChangeListMax) return false;
  for (const auto& item : array) {
    const QJsonObject object = item.toObject();
    if (!object.value(kTransponder).isString() || !object.value(kName).isString()) return false;
    out.push_back({object.value(kTransponder).toString(), object.value(kName).toString()});
  }
  return true;
}

}  // namespace

// For an entry without typed changes, this builds New changes from added, then Gone changes from
// gone, with only a name and a transponder each. Lists that were cut at kChangeListMax stay cut
// here.
std::vector<TypedChange> ChangeEntry::typedChanges() const {
  if (!changes.empty()) return changes;
  std::vector<TypedChange> listed;
  for (const auto& [type, channels] :
       {std::pair{ChangeType::New, &added}, std::pair{ChangeType::Gone, &gone}})
    for (const ChangedChannel& channel : *channels) {
      TypedChange change;
      change.type = type;
      change.name = channel.name;
      change.transponder = channel.transponder;
      listed.push_back(std::move(change));
    }
  return listed;
}

QString ChangeLogPath() { return BesideExe(QStringLiteral("changes.jsonl")); }

// Only rows marked new or gone are used. Each one raises its count, but a list stops growing at
// kChangeListMax. With 700 new rows, newCount is 700 and added holds the first 500. Source, typed
// changes and digests are left empty here.
ChangeEntry ChangeEntryFromRows(const QString& satellite, const QDateTime& time,
                                const std::vector<ChannelRow>& rows) {
  ChangeEntry entry;
  entry.time = time;
  entry.satellite = satellite;
  for (const ChannelRow& row : rows) {
    const bool isNew = row.mark == kMarkNew;
    if (!isNew && row.mark != kMarkGone) continue;
    int& count = isNew ? entry.newCount : entry.goneCount;
    std::vector<ChangedChannel>& list = isNew ? entry.added : entry.gone;
    ++count;
    if (static_cast<int>(list.size()) < kChangeListMax) list.push_back({row.transponder(), row.name()});
  }
  return entry;
}

QByteArray ChangeEntryJson(const ChangeEntry& entry) {
  // The local time with its offset, so the log reads the same after a change of time zone.
  const QDateTime time = entry.time.toOffsetFromUtc(entry.time.offsetFromUtc());
  // QJsonObject keeps its keys sorted, which gives the file its alphabetical key order.
  QJsonObject object{{kTime, time.toString(Qt::ISODate)}, {kSatellite, entry.satellite},
                     {kNewCount, entry.newCount},         {kGoneCount, entry.goneCount},
                     {kNew, ChannelsJson(entry.added)},   {kGone, ChannelsJson(entry.gone)}};
  // Optional fields are written only when non-empty. The reader turns an absent key back into an
  // empty value, so such an entry reads back equal.
  if (!entry.source.isEmpty()) object.insert(kSource, entry.source);
  if (!entry.changes.empty()) object.insert(kChanges, TypedJson(entry.changes));
  if (!entry.tableBefore.isEmpty()) object.insert(kTableBefore, QString::fromLatin1(entry.tableBefore));
  if (!entry.tableAfter.isEmpty()) object.insert(kTableAfter, QString::fromLatin1(entry.tableAfter));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Required are a valid ISO time, a non-empty satellite, whole counts and both channel lists as
// arrays. The typed changes, digests and source are optional, but each must have the right type
// when present. Any failure gives no entry rather than a partial one.
std::optional<ChangeEntry> ChangeEntryFromJson(const QByteArray& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  ChangeEntry entry;
  // A missing or malformed time yields an invalid QDateTime, which the next check rejects.
  entry.time = QDateTime::fromString(object.value(kTime).toString(), Qt::ISODate);
  entry.satellite = object.value(kSatellite).toString();
  if (!entry.time.isValid() || entry.satellite.isEmpty()) return std::nullopt;
  if (!CountFromJson(object.value(kNewCount), entry.newCount) ||
      !CountFromJson(object.value(kGoneCount), entry.goneCount))
    return std::nullopt;
  if (!ChannelsFromJson(object.value(kNew), entry.newCount, entry.added) ||
      !ChannelsFromJson(object.value(kGone), entry.goneCount, entry.gone))
    return std::nullopt;
  if (!TypedFromJson(object.value(kChanges), entry.changes)) return std::nullopt;
  for (const auto& [key, field] :
       {std::pair{&kTableBefore, &entry.tableBefore}, std::pair{&kTableAfter, &entry.tableAfter}}) {
    const QJsonValue digest = object.value(*key);
    if (digest.isUndefined()) continue;
    if (!digest.isString()) return std::nullopt;
    *field = digest.toString().toLatin1();
  }
  const QJsonValue source = object.value(kSource);
  if (!source.isUndefined() && !source.isString()) return std::nullopt;
  // An absent source gives toString() an empty string, matching an older entry.
  entry.source = source.toString();
  return entry;
}

// The file is read whole and up to kChangeLogReadLimit. Every outcome other than Read leaves
// entries empty; only Missing also leaves damage empty.
ChangeLogContents ReadChangeLog(const QString& path) {
  ChangeLogContents contents;
  // Only a plain file of ours is read: a link planted here would show another file's lines.
  const RegularFileRead read = ReadRegularFile(path, kChangeLogReadLimit);
  switch (read.result) {
    case RegularFileRead::Result::Read: break;
    case RegularFileRead::Result::Missing: return contents;
    case RegularFileRead::Result::NotRegularFile:
      contents.damage = QStringLiteral("это не обычный файл");
      return contents;
    case RegularFileRead::Result::TooLarge:
      contents.damage = QStringLiteral("файл больше %1 МиБ").arg(kChangeLogReadLimit / (1024 * 1024));
      return contents;
    case RegularFileRead::Result::Failed: contents.damage = read.error; return contents;
  }
  const QByteArray& bytes = read.bytes;
  int lineNumber = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    ++lineNumber;
    // Blank lines are skipped but still counted. This includes the empty piece that split yields
    // after the final newline, so the reported number is the line's number in the file.
    if (line.trimmed().isEmpty()) continue;
    std::optional<ChangeEntry> entry = ChangeEntryFromJson(line);
    // One unreadable line discards every entry parsed so far, so a caller never gets part of a
    // damaged log.
    if (!entry) {
      contents.entries.clear();
      contents.damage = QStringLiteral("строка %1 не читается").arg(lineNumber);
      return contents;
    }
    contents.entries.push_back(std::move(*entry));
  }
  return contents;
}

QString SetChangeLogAside(const QString& path, const QDateTime& now) {
  // The stem is the path plus ".damaged-" and the time, for example
  // "changes.jsonl.damaged-20260501-033012". Later attempts add "-1" through "-99".
  const QString stem = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString target = attempt == 0 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
    // A link is renamed as itself; nothing is ever moved over an existing name.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) continue;
    // Only the first free name gets a rename attempt; a failed rename returns empty without trying
    // further names. If all 100 names are taken, the result is empty too.
    if (QFile::rename(path, target)) return target;
    return {};
  }
  return {};
}

// Lines are built first so their sizes, newline included, are known before trimming. The oldest
// are dropped from the front until the total fits, but the last line always stays. For example,
// three 400-byte lines with maxBytes 1000 total 1200; the first is dropped and 800 bytes are
// written. An empty vector writes an empty file.
void WriteChangeLog(const QString& path, const std::vector<ChangeEntry>& entries, qint64 maxBytes) {
  std::vector<QByteArray> lines;
  lines.reserve(entries.size());
  for (const ChangeEntry& entry : entries) lines.push_back(ChangeEntryJson(entry) + '\n');
  qint64 total = 0;
  for (const QByteArray& line : lines) total += line.size();
  size_t first = 0;
  while (total > maxBytes && lines.size() - first > 1) total -= lines[first++].size();

  WriteFileWhole(path, [&](QIODevice& device) {
    for (size_t i = first; i < lines.size(); ++i)
      if (device.write(lines[i]) != lines[i].size()) return false;
    return true;
  });
}

std::vector<ChangeEntry> NewestFirst(std::vector<ChangeEntry> entries) {
  // Written later is newer: entries of one second come in reverse file order.
  std::reverse(entries.begin(), entries.end());
  // The sort must be stable. A plain sort could reorder equal times and undo the reversal that
  // puts the later-written entry first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ChangeEntry& a, const ChangeEntry& b) { return a.time > b.time; });
  return entries;
}

}  // namespace tevrin
