#include "table/typedchanges.h"

#include "table/comparison.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace tevrin {
namespace {

constexpr std::array kTypeKeys = {std::pair{ChangeType::New, "new"},
                                  std::pair{ChangeType::Gone, "gone"},
                                  std::pair{ChangeType::Moved, "moved"},
                                  std::pair{ChangeType::Coding, "coding"},
                                  std::pair{ChangeType::Audio, "audio"},
                                  std::pair{ChangeType::Video, "video"},
                                  std::pair{ChangeType::Transponder, "transponder"}};

// A text of the new table as a record of the old one holds it.
QString AsSaved(const QString& text, RecordField field, bool fullTexts) {
  return fullTexts ? text : RecordForm(text, field);
}

// A gone row of the comparison and the saved record it came from.
struct GoneChannel {
  ChannelRow row;
  const SavedRecord* record;
};

void CompareCells(const SavedRecord& was, const ChannelRow& now, std::vector<TypedChange>& out) {
  const struct {
    ChangeType type;
    const QString& before;
    QString after;
    RecordField field;
  } cells[] = {{ChangeType::Coding, was.coding, now.coding(), kFieldCoding},
               {ChangeType::Audio, was.audio, now.audio(), kFieldAudio},
               {ChangeType::Video, was.video, now.video(), kFieldVideo}};
  for (const auto& cell : cells) {
    if (AsSaved(cell.after, cell.field, was.fullTexts) == cell.before) continue;
    TypedChange change;
    change.type = cell.type;
    change.name = now.name();
    change.transponder = now.transponder();
    change.from = cell.before;
    change.to = cell.after;
    out.push_back(std::move(change));
  }
}

TypedChange Listed(ChangeType type, const QString& name, const QString& transponder) {
  TypedChange change;
  change.type = type;
  change.name = name;
  change.transponder = transponder;
  return change;
}

}  // namespace

QString ChangeTypeKey(ChangeType type) {
  for (const auto& [t, key] : kTypeKeys)
    if (t == type) return QLatin1String(key);
  return {};
}

std::optional<ChangeType> ChangeTypeFromKey(const QString& key) {
  for (const auto& [t, text] : kTypeKeys)
    if (key == QLatin1String(text)) return t;
  return std::nullopt;
}

QString TransponderHead(const QString& transponder) {
  // The polarization letter may run into the next line's text ("11075 VDVB-S2").
  static const QRegularExpression head(QStringLiteral("^\\s*(\\d+)\\s*([HVLR])"));
  const QRegularExpressionMatch m = head.match(transponder);
  if (m.hasMatch()) return m.captured(1) + QLatin1Char(' ') + m.captured(2);
  const qsizetype end = transponder.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  return (end < 0 ? transponder : transponder.left(end)).trimmed();
}

TableChanges CompareTables(const std::vector<SavedRecord>& before, const std::vector<ChannelRow>& after) {
  TableChanges out;
  // The comparison itself decides what is new and what is gone.
  ChannelTable table;
  for (const ChannelRow& row : after) {
    if (row.mark == kMarkGone) continue;
    ChannelRow copy = row;
    copy.mark.clear();
    table.appendRow(std::move(copy));
  }
  CompareWithPrevious(table, before);

  QHash<QString, const SavedRecord*> byKey[2];  // [recordForm]: the first record of each key
  QHash<QString, const SavedRecord*> byTexts;   // a gone row's texts are its record's
  QSet<QString> oldTransponders[2];
  for (const SavedRecord& r : before) {
    const bool recordForm = !r.fullTexts;
    byKey[recordForm].insert(ChannelKey(r.transponder, r.channelName, false), &r);
    byTexts.insert(r.transponder + QChar(0x1f) + r.channelName, &r);
    oldTransponders[recordForm].insert(r.transponder);
  }
  QSet<QString> newTransponders[2];
  std::vector<const ChannelRow*> added;
  std::vector<GoneChannel> gone;
  for (const ChannelRow& row : table.rows()) {
    if (row.mark == kMarkGone) {
      out.gone.push_back(row);
      gone.push_back({row, byTexts.value(row.transponder() + QChar(0x1f) + row.name())});
      continue;
    }
    newTransponders[0].insert(row.transponder());
    if (!oldTransponders[1].isEmpty())
      newTransponders[1].insert(RecordForm(row.transponder(), kFieldTransponder));
    if (row.mark == kMarkNew) {
      out.added.push_back(row);
      added.push_back(&row);
      continue;
    }
    // Present in both: what its cells say now.
    const SavedRecord* was = byKey[0].value(ChannelKey(row.transponder(), row.name(), false));
    if (!was) was = byKey[1].value(ChannelKey(row.transponder(), row.name(), true));
    if (was) CompareCells(*was, row, out.changes);
  }

  std::vector<bool> addedUsed(added.size(), false), goneUsed(gone.size(), false);
  const auto pair = [&](size_t g, size_t n) {
    goneUsed[g] = addedUsed[n] = true;
    CompareCells(*gone[g].record, *added[n], out.changes);
  };

  // The new rows by name, in table order, both as they are and in record
  // form: a gone row finds its namesakes in one look-up.
  QHash<QString, std::vector<size_t>> addedByName[2];  // [recordForm]
  for (size_t n = 0; n < added.size(); ++n) {
    addedByName[0][added[n]->name()].push_back(n);
    // The record form costs a conversion: only for a table whose records need it.
    if (!oldTransponders[1].isEmpty())
      addedByName[1][RecordForm(added[n]->name(), kFieldChannelName)].push_back(n);
  }
  const auto namesakes = [&](const GoneChannel& g) -> const std::vector<size_t>& {
    static const std::vector<size_t> none;
    const auto& byName = addedByName[g.record->fullTexts ? 0 : 1];
    const auto found = byName.constFind(g.record->channelName);
    return found == byName.cend() ? none : *found;
  };

  // A transponder whose head stays while the rest of its text changed: its
  // channels went along, one change for all of them. Each transponder is
  // looked at once, and only against those of the same head.
  QStringList goneTransponders;  // each once, in table order
  QHash<QString, std::vector<size_t>> goneOn;
  QHash<QString, bool> fullTextsOf;  // whether the records on a transponder carry their full texts
  for (size_t g = 0; g < gone.size(); ++g) {
    const QString& from = gone[g].record->transponder;
    auto& on = goneOn[from];
    if (on.empty()) goneTransponders << from;
    on.push_back(g);
    fullTextsOf[from] = fullTextsOf.value(from) || gone[g].record->fullTexts;
  }
  QHash<QString, QStringList> addedByHead;  // new transponders by head, each once, in table order
  QSet<QString> addedSeen;
  for (const ChannelRow* n : added) {
    const QString& to = n->transponder();
    if (addedSeen.contains(to)) continue;
    addedSeen.insert(to);
    // A transponder of the old table too is no retuned one: its newcomers moved there.
    if (oldTransponders[0].contains(to) ||
        (!oldTransponders[1].isEmpty() && oldTransponders[1].contains(RecordForm(to, kFieldTransponder))))
      continue;
    addedByHead[TransponderHead(to)] << to;
  }
  std::vector<TypedChange> transponders;
  QSet<QString> retuned;  // new transponders already explained
  for (const QString& from : goneTransponders) {
    const bool fullTexts = fullTextsOf.value(from);
    if (newTransponders[fullTexts ? 0 : 1].contains(from)) continue;  // still there
    for (const QString& to : addedByHead.value(TransponderHead(from))) {
      if (retuned.contains(to) || AsSaved(to, kFieldTransponder, fullTexts) == from) continue;
      int channels = 0;
      for (const size_t g : goneOn.value(from)) {
        if (goneUsed[g]) continue;
        for (const size_t n : namesakes(gone[g]))
          if (!addedUsed[n] && added[n]->transponder() == to) {
            pair(g, n);
            ++channels;
            break;
          }
      }
      if (channels == 0) continue;
      retuned.insert(to);
      TypedChange change;
      change.type = ChangeType::Transponder;
      change.from = from;
      change.to = to;
      change.channels = channels;
      transponders.push_back(std::move(change));
      break;
    }
  }

  // A name gone from one transponder and new on another: moved. Same-named
  // channels pair in table order.
  std::vector<TypedChange> moves;
  for (size_t g = 0; g < gone.size(); ++g) {
    if (goneUsed[g]) continue;
    for (const size_t n : namesakes(gone[g])) {
      if (addedUsed[n]) continue;
      TypedChange change;
      change.type = ChangeType::Moved;
      change.name = added[n]->name();
      change.from = gone[g].record->transponder;
      change.to = added[n]->transponder();
      moves.push_back(std::move(change));
      pair(g, n);
      break;
    }
  }

  std::vector<TypedChange> typed = std::move(moves);
  typed.insert(typed.end(), transponders.begin(), transponders.end());
  typed.insert(typed.end(), out.changes.begin(), out.changes.end());
  for (size_t n = 0; n < added.size(); ++n)
    if (!addedUsed[n]) typed.push_back(Listed(ChangeType::New, added[n]->name(), added[n]->transponder()));
  for (size_t g = 0; g < gone.size(); ++g)
    if (!goneUsed[g])
      typed.push_back(Listed(ChangeType::Gone, gone[g].row.name(), gone[g].row.transponder()));
  out.changes = std::move(typed);
  return out;
}

}  // namespace tevrin
