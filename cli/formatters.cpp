/*
 * Turns scan results into text for the command line: channel rows as tab-separated lines or an
 * aligned table with captions, batch outcomes as a summary table or one JSON object a line, watch
 * lists, and change-log entries. The batch exit status is also derived here. Both aligned tables
 * use the same approach: one pass over captions and cells finds each column's widest text, then a
 * second pass pads cells to it and trims trailing spaces.
 */
#include "cli/formatters.h"

#include "cli/terminal.h"
#include "scan/catalogue.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace tevrin::cli {
namespace {
// A dash marks a count that was never produced, so it is not mistaken for zero.
QString NumberOrDash(bool known, int number) { return known ? QString::number(number) : QStringLiteral("-"); }
// Gives 0 without a comparison; callers pair it with comparison.has_value(), so this 0 never
// reaches the output as a count.
int NewRows(const SatelliteOutcome& outcome) { return outcome.comparison ? outcome.comparison->newRows : 0; }
int GoneRows(const SatelliteOutcome& outcome) {
  return outcome.comparison ? outcome.comparison->goneRows : 0;
}

// An unknown count becomes JSON null rather than 0.
QJsonValue NumberOrNull(bool known, int number) { return known ? QJsonValue(number) : QJsonValue(); }

}  // namespace

// Without alignment, each row is one line of tab-joined cells, and an empty vector gives empty
// output. With alignment, an empty vector also gives empty output, so no caption line appears on
// its own.
QByteArray FormatRows(const std::vector<ChannelRow>& rows, bool aligned) {
  constexpr int kColumns = ChannelTable::kColumnCount;
  // Column 0 holds the mark, column k + 1 sub-item k, as in the window.
  const auto cellAt = [](const ChannelRow& row, int column) {
    return Cell(column == 0 ? row.mark : row.subItem(column - 1));
  };
  QByteArray out;
  if (!aligned) {
    for (const ChannelRow& row : rows) {
      QStringList cells;
      for (int c = 0; c < kColumns; ++c) cells << cellAt(row, c);
      out += (cells.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
    }
    return out;
  }
  if (rows.empty()) return out;
  int widths[kColumns];
  // Widths start at the caption lengths, so a caption is never cut off. For example, a 5-character
  // caption over cells of at most 3 characters keeps the width at 5.
  for (int c = 0; c < kColumns; ++c) widths[c] = static_cast<int>(ChannelTable::columnCaption(c).size());
  for (const ChannelRow& row : rows)
    for (int c = 0; c < kColumns; ++c)
      widths[c] = std::max(widths[c], static_cast<int>(cellAt(row, c).size()));
  const auto line = [&](const auto& textOf) {
    QString text;
    for (int c = 0; c < kColumns; ++c) {
      const QString cell = textOf(c);
      // Column 1 is padded on the left so its values line up on the right; every other column is
      // padded on the right.
      text += c == 1 ? cell.rightJustified(widths[c]) : cell.leftJustified(widths[c]);
      if (c + 1 < kColumns) text += QStringLiteral("  ");
    }
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return (text + QLatin1Char('\n')).toUtf8();
  };
  // The caption line goes through the same lambda, so it shares the widths computed for the rows.
  out += line([](int c) { return ChannelTable::columnCaption(c); });
  for (const ChannelRow& row : rows) out += line([&](int c) { return cellAt(row, c); });
  return out;
}

QByteArray OutcomeJson(const SatelliteOutcome& outcome) {
  QJsonObject object;
  object.insert(QStringLiteral("satellite"), outcome.satellite());
  object.insert(QStringLiteral("position"), outcome.position());
  object.insert(QStringLiteral("rows"), NumberOrNull(outcome.scanned, outcome.rowsKept));
  object.insert(QStringLiteral("new"), NumberOrNull(outcome.comparison.has_value(), NewRows(outcome)));
  object.insert(QStringLiteral("gone"), NumberOrNull(outcome.comparison.has_value(), GoneRows(outcome)));
  // Indexed by the status's underlying integer value, so these three names must follow
  // FlowStatus's declared order.
  static const char* const kStatus[] = {"ok", "no-previous", "failed"};
  object.insert(QStringLiteral("status"), QString::fromLatin1(kStatus[static_cast<int>(outcome.status)]));
  object.insert(QStringLiteral("result"), outcome.resultText());
  // The "saved" key appears only when a path was recorded.
  if (!outcome.savedPath.isEmpty())
    object.insert(QStringLiteral("saved"), QDir::toNativeSeparators(outcome.savedPath));
  // The compact form has no internal newlines, so the appended "\n" makes exactly one JSON Lines
  // record.
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray SummaryTable(const std::vector<SatelliteOutcome>& outcomes) {
  const QStringList captions = {QStringLiteral("Спутник"), QStringLiteral("Позиция"), QStringLiteral("Строк"),
                                QStringLiteral("Новых"),   QStringLiteral("Ушло"),    QStringLiteral("Итог")};
  // The captions are the first line, so they take part in the width pass and are printed like any
  // row.
  std::vector<QStringList> lines{captions};
  for (const SatelliteOutcome& outcome : outcomes)
    lines.push_back({outcome.satellite(), QString::number(outcome.position()),
                     NumberOrDash(outcome.scanned, outcome.rowsKept),
                     NumberOrDash(outcome.comparison.has_value(), NewRows(outcome)),
                     NumberOrDash(outcome.comparison.has_value(), GoneRows(outcome)),
                     Cell(outcome.resultText())});
  // There are six widths, one per caption, and every line pushed above has six cells.
  std::vector<qsizetype> widths(captions.size(), 0);
  for (const QStringList& cells : lines)
    for (qsizetype c = 0; c < cells.size(); ++c)
      widths[size_t(c)] = std::max(widths[size_t(c)], cells[c].size());
  QByteArray out;
  for (const QStringList& cells : lines) {
    QString text;
    for (qsizetype c = 0; c < cells.size(); ++c) {
      // The name and the result read left to right, the numbers line up on the right.
      const bool left = c == 0 || c + 1 == cells.size();
      text += left ? cells[c].leftJustified(widths[size_t(c)]) : cells[c].rightJustified(widths[size_t(c)]);
      if (c + 1 < cells.size()) text += QStringLiteral("  ");
    }
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    out += (text + QLatin1Char('\n')).toUtf8();
  }
  return out;
}

// Any failed satellite returns 2 at once. Otherwise the result is 1 if any satellite changed, else
// 0. For example, [changed, ok] gives 1, [changed, failed] gives 2, and an empty vector gives 0.
int BatchExitStatus(const std::vector<SatelliteOutcome>& outcomes) {
  int status = kExitSame;
  for (const SatelliteOutcome& outcome : outcomes) {
    if (outcome.status == FlowStatus::Failed) return kExitError;
    if (outcome.changed()) status = kExitChanged;
  }
  return status;
}

QByteArray WatchListText(const QStringList& names) {
  QByteArray text;
  for (const QString& name : names) {
    // An index above 0 means the name was found in the catalogue. Any other value prints a dash
    // and a note in place of the number.
    const int index = SatelliteIndexByName(name);
    text += (index > 0 ? QString::number(index) + QLatin1Char('\t') + name
                       : QStringLiteral("-\t") + name + QStringLiteral("\tнет в каталоге"))
                .toUtf8() +
            '\n';
  }
  return text;
}

QByteArray ChangeEntryText(const ChangeEntry& entry) {
  // Times are shown in local time and to the minute only.
  const QString when = entry.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  const QString source = SaveSourceWord(entry.source);
  QString text;
  // Each typed change gets its own line, prefixed by the time. A bracketed source word is added
  // only when SaveSourceWord returns non-empty text.
  for (const TypedChange& change : entry.typedChanges()) {
    text += when + QStringLiteral("  ") + Cell(ChangeLine(entry.satellite, change));
    if (!source.isEmpty()) text += QStringLiteral("  [") + source + QLatin1Char(']');
    text += QLatin1Char('\n');
  }
  // An older entry's lists may have been cut; its counts are whole.
  const int listed = static_cast<int>(entry.added.size() + entry.gone.size());
  // Applies only when the entry has no typed changes. For example, newCount 5 and goneCount 2 with
  // 4 listed rows add one closing line with the remaining 3.
  if (entry.changes.empty() && entry.newCount + entry.goneCount > listed)
    text += when + QStringLiteral("  ") + entry.satellite + QStringLiteral(": и ещё ") +
            QString::number(entry.newCount + entry.goneCount - listed) + QLatin1Char('\n');
  return text.toUtf8();
}

}  // namespace tevrin::cli
