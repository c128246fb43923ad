/*
 * Turns change entries into a flat table with one row per typed change, newest entry first, and
 * serves it in six columns. HistoryFilter sits over it as a proxy and keeps rows by satellite, by
 * kind and by text. Each setter calls invalidateFilter so that the view is filtered again at once.
 */
#include "app/historymodel.h"

#include "jobs/changewords.h"

#include <QSet>

namespace tevrin {

// The reset makes attached views drop every old row. An entry with three changes gives three rows
// that share its local time, its satellite and its source word.
void HistoryModel::setEntries(const std::vector<ChangeEntry>& entries) {
  beginResetModel();
  rows_.clear();
  for (const ChangeEntry& entry : NewestFirst(entries))
    for (const TypedChange& change : entry.typedChanges())
      rows_.push_back({entry.time.toLocalTime(), entry.satellite, SaveSourceWord(entry.source), change});
  endResetModel();
}

// The QSet drops repeated names. Because the result is sorted afterwards, the order of the rows
// does not matter.
QStringList HistoryModel::satellites() const {
  QSet<QString> seen;
  QStringList names;
  for (const Row& row : rows_)
    if (!seen.contains(row.satellite)) {
      seen.insert(row.satellite);
      names << row.satellite;
    }
  names.sort(Qt::CaseInsensitive);
  return names;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  // kTypeRole is answered for any column, before the role check. The filter reads it on kKind to
  // compare the kind by its number and not by its displayed word.
  if (role == kTypeRole) return static_cast<int>(row.change.type);
  // The tooltip gets the same text as the cell, so a narrow column can still show its whole text.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kWhen: return row.time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case kSatellite: return row.satellite;
    case kKind: return ChangeTypeWord(row.change.type);
    case kChannel:
      // A transponder's change is no channel's: the transponder stands there.
      return row.change.type == ChangeType::Transponder ? TransponderHead(row.change.from) : row.change.name;
    case kDetails: return ChangeWords(row.change);
    case kSource: return row.source;
    default: return {};
  }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const QString captions[kColumnCount] = {QStringLiteral("Дата и время"), QStringLiteral("Спутник"),
                                                 QStringLiteral("Изменение"),    QStringLiteral("Канал"),
                                                 QStringLiteral("Подробности"),  QStringLiteral("Источник")};
  return section >= 0 && section < kColumnCount ? captions[section] : QVariant();
}

void HistoryFilter::setSatellite(const QString& satellite) {
  satellite_ = satellite;
  invalidateFilter();
}

void HistoryFilter::setKind(std::optional<ChangeType> kind) {
  kind_ = kind;
  invalidateFilter();
}

void HistoryFilter::setText(const QString& text) {
  // Surrounding spaces are ignored. Text that is only spaces becomes empty and matches every row.
  text_ = text.trimmed();
  invalidateFilter();
}

bool HistoryFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QAbstractItemModel* model = sourceModel();
  const auto cell = [&](int column, int role = Qt::DisplayRole) {
    return model->data(model->index(row, column, parent), role);
  };
  // The satellite must match exactly, letter case included.
  if (!satellite_.isEmpty() && cell(HistoryModel::kSatellite).toString() != satellite_) return false;
  if (kind_ && cell(HistoryModel::kKind, HistoryModel::kTypeRole).toInt() != static_cast<int>(*kind_))
    return false;
  if (text_.isEmpty()) return true;
  // Only these three columns are searched, so a date, a kind or a source never matches the text.
  for (const int column : {HistoryModel::kSatellite, HistoryModel::kChannel, HistoryModel::kDetails})
    if (cell(column).toString().contains(text_, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace tevrin
