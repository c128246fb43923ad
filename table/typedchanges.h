#pragma once
#include "table/channeltable.h"
#include "table/records.h"

#include <QString>

#include <optional>
#include <vector>

namespace tevrin {

// What happened to the channels of one satellite between its saved table and
// the table that replaces it, told the way chart sites tell their news.
enum class ChangeType { New, Gone, Moved, Coding, Audio, Video, Transponder };

struct TypedChange {
  ChangeType type = ChangeType::New;
  QString name;         // New, Gone, Moved, Coding, Audio, Video
  QString transponder;  // New, Gone, Coding, Audio, Video
  QString from, to;     // Moved, Transponder: transponder texts; Coding, Audio, Video: the cell's texts
  int channels = 0;     // Transponder: how many channels went along
  // A channel gone to, or come from, another satellite of the history.
  QString toSatellite;    // Gone
  QString fromSatellite;  // New
  bool operator==(const TypedChange&) const = default;
};

QString ChangeTypeKey(ChangeType type);  // "new", "gone", "moved", ...
std::optional<ChangeType> ChangeTypeFromKey(const QString& key);

// The frequency and polarization that start a transponder's text ("12210 L"
// of "12210 L.DVB-S2.8PSK..."), or its first line when it does not start so.
QString TransponderHead(const QString& transponder);

// The channels of `after` (rows marked "-" left out) against the saved
// records `before`, matched as the comparison matches them: by transponder
// and name, in record form where a record lacks its full texts.
struct TableChanges {
  std::vector<ChannelRow> added;  // the comparison's new rows, in table order
  std::vector<ChannelRow> gone;   // its gone rows, with their saved texts
  // Moves and transponder changes explain pairs of new and gone rows; the
  // rest are New and Gone. A transponder whose head stays while the rest of
  // its text changes is one Transponder change, not a move of each channel.
  std::vector<TypedChange> changes;
};
TableChanges CompareTables(const std::vector<SavedRecord>& before, const std::vector<ChannelRow>& after);

}  // namespace tevrin
