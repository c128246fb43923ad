/*
 * Keeps the channel rows as a plain vector and reports each change to an optional listener,
 * calling an about-to hook before the change and a done hook after it. Row access and edits check
 * the index first and throw the list index error, bulk brackets count their depth so only the
 * outermost begin and end reach the listener, and sorting reorders rows by one sub-item and
 * renumbers them.
 */
#include "table/channeltable.h"

#include "base/errors.h"

#include <algorithm>
#include <numeric>

namespace tevrin {

// Pads the image list with kNoImage up to k, so setting image 5 on an empty list yields five
// blanks before it; a negative k is ignored.
void ChannelRow::setImage(int k, int image) {
  if (k < 0) return;
  while (images.size() <= k) images.append(kNoImage);
  images[k] = image;
}

void ChannelRow::setChannelImages(bool freeToAir) {
  setImage(kSubName, kImageTv);
  setImage(kSubCoding, freeToAir ? kImageFree : kImagePaid);
}

void ChannelTable::checkIndex(int index) const {
  if (index < 0 || index >= count()) throw TevrinError(ListIndexErrorText(index));
}

const ChannelRow& ChannelTable::row(int index) const {
  checkIndex(index);
  return rows_[static_cast<size_t>(index)];
}

int ChannelTable::appendRow(ChannelRow row) {
  const int position = count();
  if (listener_) listener_->aboutToAppend(position);
  rows_.push_back(std::move(row));
  if (listener_) listener_->appended();
  return position;
}

void ChannelTable::removeRowAt(int index) {
  checkIndex(index);
  if (listener_) listener_->aboutToRemove(index);
  rows_.erase(rows_.begin() + index);
  if (listener_) listener_->removed();
}

// An empty table sends no clear notifications.
void ChannelTable::clear() {
  if (rows_.empty()) return;
  if (listener_) listener_->aboutToClear();
  rows_.clear();
  if (listener_) listener_->cleared();
}

void ChannelTable::setMark(int index, const QString& mark) {
  checkIndex(index);
  rows_[static_cast<size_t>(index)].mark = mark;
  if (listener_) listener_->cellsChanged(index, 0);
}

void ChannelTable::setSubItem(int index, int subItem, const QString& text) {
  checkIndex(index);
  QStringList& items = rows_[static_cast<size_t>(index)].subItems;
  // A subItem equal to the current size appends, so cells fill strictly left to right; anything
  // further throws.
  if (subItem < 0 || subItem > items.size()) throw TevrinError(ListIndexErrorText(subItem));
  if (subItem == items.size()) items.append(text);
  else items[subItem] = text;
  if (listener_) listener_->cellsChanged(index, kColumnCount - 1);
}

void ChannelTable::appendSubItem(int index, const QString& text) {
  setSubItem(index, static_cast<int>(row(index).subItems.size()), text);
}

void ChannelTable::beginBulkUpdate() {
  if (bulkDepth_++ == 0 && listener_) listener_->bulkUpdateOpened();
}

void ChannelTable::endBulkUpdate() {
  // An unmatched end is ignored instead of driving the depth negative.
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  if (listener_) listener_->bulkUpdateClosed();
}

void ChannelTable::repaint() {
  if (listener_) listener_->allCellsChanged();
}

bool ChannelTable::sortByColumn(int column) {
  // Columns 0, 1 and 5 are refused; sub-item column-1 is the key, so column 2 sorts by
  // transponder.
  if (column <= 1 || column == 5 || column >= kColumnCount) return false;
  const int key = column - 1;
  if (listener_) listener_->aboutToSort();
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this, key](int a, int b) {
    // QString ordering compares UTF-16 code units by value: no locale, no case folding.
    return rows_[static_cast<size_t>(a)].subItem(key) < rows_[static_cast<size_t>(b)].subItem(key);
  });
  std::vector<ChannelRow> sorted;
  sorted.reserve(rows_.size());
  // Example: transponders B, A, B sort to old rows 1, 0, 2, giving newPositions {1, 0, 2}; stable
  // sorting keeps the two B rows in their old order.
  std::vector<int> newPositions(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    newPositions[static_cast<size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
  }
  rows_ = std::move(sorted);
  numberRows();
  if (listener_) listener_->sorted(newPositions);
  return true;
}

void ChannelTable::numberRows() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    QStringList& items = rows_[i].subItems;
    const QString number = QString::number(i + 1);
    // A row without cells gets its number as the first one.
    if (items.isEmpty()) items.append(number);
    else items[0] = number;
  }
}

void ChannelTable::renumber() {
  numberRows();
  repaint();
}

int ChannelTable::appendHandRow() {
  ChannelRow row;
  row.subItems = {QString::number(count() + 1), QStringLiteral("Тр.новый"), QStringLiteral("Им.новый"),
                  QStringLiteral("---")};
  return appendRow(std::move(row));
}

QString ChannelTable::columnCaption(int column) {
  static const QString captions[kColumnCount] = {
      QStringLiteral("###"),         QStringLiteral("№"),
      QStringLiteral("Транспондер"), QStringLiteral("Наименование канала"),
      QStringLiteral("Аудио"),       QStringLiteral("Video"),
      QStringLiteral("Кодировка"),   QStringLiteral("Примечание")};
  return column >= 0 && column < kColumnCount ? captions[column] : QString();
}

}  // namespace tevrin
