/*
 * Adapts a ChannelTable to Qt's item model by receiving the table's listener callbacks and turning
 * each one into the matching begin/end notification. Rows at or past shownRows_ are staged: the
 * table holds them, but rowCount() and data() hide them until publishStagedRows() inserts them in
 * one block. Each before-callback records in telling_ whether it sent a begin, so the paired
 * after-callback sends the end only in that case. While bulk_ is set, cell changes only raise
 * bulkDirty_, and closing the bracket emits one dataChanged followed by the staged insert.
 */
#include "table/channeltablemodel.h"

namespace tevrin {

ChannelTableModel::ChannelTableModel(QObject* parent) : QAbstractTableModel(parent) {
  // The destructor clears this registration before the table_ member itself is destroyed.
  table_.setListener(this);
}

ChannelTableModel::~ChannelTableModel() { table_.setListener(nullptr); }

void ChannelTableModel::aboutToAppend(int position) {
  telling_ = !bulk_;  // inside the bracket the row is staged until it closes
  if (telling_) beginInsertRows(QModelIndex(), position, position);
}

void ChannelTableModel::appended() {
  if (!telling_) return;
  // Taken from the table's count, which now includes the new row, so that outside a bracket
  // shownRows_ stays equal to count().
  shownRows_ = table_.count();
  endInsertRows();
}

void ChannelTableModel::aboutToRemove(int position) {
  telling_ = position < shownRows_;  // a staged row: the view never saw it
  if (telling_) beginRemoveRows(QModelIndex(), position, position);
}

void ChannelTableModel::removed() {
  if (!telling_) return;
  // Only a shown row gets here, so shownRows_ stays at or below the table's count.
  --shownRows_;
  endRemoveRows();
}

void ChannelTableModel::aboutToClear() {
  telling_ = shownRows_ > 0;  // only staged rows: nothing to tell
  if (telling_) beginResetModel();
}

void ChannelTableModel::cleared() {
  if (!telling_) return;
  shownRows_ = 0;
  // A reset redraws every row, so any repaint deferred by the bracket is no longer needed.
  bulkDirty_ = false;
  endResetModel();
}

void ChannelTableModel::cellsChanged(int row, int lastColumn) {
  if (row >= shownRows_) return;  // staged: its insert will show it as it is then
  if (bulk_) bulkDirty_ = true;
  else emit dataChanged(index(row, 0), index(row, lastColumn));
}

void ChannelTableModel::allCellsChanged() {
  // Inside a bracket this is only recorded; bulkUpdateClosed() sends a single range covering every
  // shown row.
  if (bulk_) bulkDirty_ = true;
  else if (shownRows_ > 0) emit dataChanged(index(0, 0), index(shownRows_ - 1, kColumnCount - 1));
}

void ChannelTableModel::aboutToSort() {
  // Staged rows enter the view before the layout change, because sorted() remaps persistent
  // indexes by position and the sort can interleave staged rows with shown ones.
  publishStagedRows();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChannelTableModel::sorted(const std::vector<int>& newPositions) {
  // The selection and every other persistent index follow their channel.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& old : from)
    to.append(index(newPositions[static_cast<size_t>(old.row())], old.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChannelTableModel::bulkUpdateOpened() { bulk_ = true; }

void ChannelTableModel::bulkUpdateClosed() {
  // bulk_ is cleared first so that allCellsChanged() emits now instead of only setting the flag
  // again; the repaint covers shown rows only, and staged rows then arrive with their current
  // texts.
  bulk_ = false;
  if (bulkDirty_) {
    bulkDirty_ = false;
    allCellsChanged();
  }
  publishStagedRows();
}

void ChannelTableModel::publishStagedRows() {
  // With shownRows_ 5 and a count of 8, rows 5 to 7 are inserted in a single call; with no staged
  // rows, nothing is sent.
  if (shownRows_ == table_.count()) return;
  beginInsertRows(QModelIndex(), shownRows_, table_.count() - 1);
  shownRows_ = table_.count();
  endInsertRows();
}

void ChannelTableModel::setImageProvider(std::function<QVariant(int)> provider) {
  imageProvider_ = std::move(provider);
}

int ChannelTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int ChannelTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const {
  // Rows the view was never told of stay invisible even though the table already holds them.
  if (!index.isValid() || index.row() >= shownRows_ || index.column() >= kColumnCount) return {};
  const ChannelRow& r = table_.rows()[static_cast<size_t>(index.row())];
  // Column 0 shows the mark, and column k shows sub-item k-1; sub is -1 for column 0, but it is
  // never used there.
  const int sub = index.column() - 1;
  switch (role) {
    case Qt::DisplayRole: return index.column() == 0 ? r.mark : r.subItem(sub);
    case Qt::DecorationRole:
      if (index.column() == 0 || !imageProvider_ || r.image(sub) == kNoImage) return {};
      return imageProvider_(r.image(sub));
    case Qt::TextAlignmentRole:
      // Column 1 is right-aligned, matching its header in headerData().
      return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return ChannelTable::columnCaption(section);
  if (role == Qt::TextAlignmentRole)
    return section == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags ChannelTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable in place
}

}  // namespace tevrin
