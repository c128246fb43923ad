#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tevrin {

// Indexes into the table's 12 x 12 image list.
enum CellImage : int { kNoImage = -1, kImageTv = 0, kImageFree = 1, kImagePaid = 2 };

// Sub-item k of a row shows in column k + 1; column 0 ("###") holds the mark.
enum SubItem : int {
  kSubNumber = 0,
  kSubTransponder = 1,
  kSubName = 2,
  kSubAudio = 3,
  kSubVideo = 4,
  kSubCoding = 5,
  kSubNote = 6
};

inline const QString kMarkNew = QStringLiteral("+");
inline const QString kMarkGone = QStringLiteral("-");
inline const QString kFreeToAirText = QStringLiteral("идет открыто");

// One row of the channel table. A row may hold fewer sub-items than the table
// has columns (the missing cells show empty) or more (kept, not shown).
struct ChannelRow {
  QString mark;
  QStringList subItems;
  QList<int> images;  // per sub-item; shorter than subItems means "no image"

  QString subItem(int k) const { return k >= 0 && k < subItems.size() ? subItems[k] : QString(); }
  // The cells by their columns' names; empty where the row has no such sub-item.
  QString number() const { return subItem(kSubNumber); }
  QString transponder() const { return subItem(kSubTransponder); }
  QString name() const { return subItem(kSubName); }
  QString audio() const { return subItem(kSubAudio); }
  QString video() const { return subItem(kSubVideo); }
  QString coding() const { return subItem(kSubCoding); }
  QString note() const { return subItem(kSubNote); }
  int image(int k) const { return k >= 0 && k < images.size() ? images[k] : kNoImage; }
  void setImage(int k, int image);
  // A channel's two pictures: the TV mark by its name, free or paid by its coding.
  void setChannelImages(bool freeToAir);
  bool operator==(const ChannelRow&) const = default;
};

// Told of every change to a table, before and after it, so that a view can
// follow it (the window's model does); the table itself knows no view.
class ChannelTableListener {
 public:
  virtual ~ChannelTableListener() = default;
  virtual void aboutToAppend(int position) = 0;
  virtual void appended() = 0;
  virtual void aboutToRemove(int position) = 0;
  virtual void removed() = 0;
  virtual void aboutToClear() = 0;
  virtual void cleared() = 0;
  virtual void cellsChanged(int row, int lastColumn) = 0;
  virtual void allCellsChanged() = 0;
  virtual void aboutToSort() = 0;
  virtual void sorted(const std::vector<int>& newPositions) = 0;  // indexed by the old position
  virtual void bulkUpdateOpened() = 0;                            // the outermost bracket
  virtual void bulkUpdateClosed() = 0;
};

// The rows of the channel table as plain values. Every edit goes through here
// so that the view, the save, the comparison and the export see one list.
class ChannelTable {
 public:
  static constexpr int kColumnCount = 8;

  ChannelTable() = default;
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  int count() const { return static_cast<int>(rows_.size()); }
  const ChannelRow& row(int index) const;  // throws the list index error
  const std::vector<ChannelRow>& rows() const { return rows_; }

  int appendRow(ChannelRow row);  // returns the new row's position
  void removeRowAt(int index);    // throws the list index error
  void clear();
  void setMark(int index, const QString& mark);
  void setSubItem(int index, int subItem, const QString& text);  // replaces or appends
  void appendSubItem(int index, const QString& text);

  // Bulk update bracket: a view hears of the rows appended inside it when the
  // outermost bracket closes, in one insert (see ChannelTableModel). Brackets nest.
  void beginBulkUpdate();
  void endBulkUpdate();
  bool inBulkUpdate() const { return bulkDepth_ > 0; }
  class BulkUpdate;  // the bracket for a scope, closed however it is left

  void repaint();  // tells the view that every cell may have changed

  // The header click: sorts ascending by the column's sub-item with an ordinal
  // comparison of UTF-16 code units (stable), then numbers the rows 1..N.
  // Columns 0 ("###"), 1 ("№") and 5 ("Video") are ignored. Returns whether
  // it sorted. A row lacking the sub-item sorts as if its text were empty.
  bool sortByColumn(int column);
  void renumber();

  // "Добавить": appends a row numbered by the new row count with the texts
  // "Тр.новый", "Им.новый", "---" and no images.
  int appendHandRow();

  static QString columnCaption(int column);

  void setListener(ChannelTableListener* listener) { listener_ = listener; }

 private:
  void checkIndex(int index) const;  // throws the list index error
  void numberRows();                 // sub-item 0 of every row: 1..N from the top

  std::vector<ChannelRow> rows_;
  int bulkDepth_ = 0;
  ChannelTableListener* listener_ = nullptr;
};

class ChannelTable::BulkUpdate {
 public:
  explicit BulkUpdate(ChannelTable& table) : table_(table) { table_.beginBulkUpdate(); }
  ~BulkUpdate() { close(); }
  BulkUpdate(const BulkUpdate&) = delete;
  BulkUpdate& operator=(const BulkUpdate&) = delete;
  // Closes it early, so the view hears of the rows before the scope ends.
  void close() {
    if (open_) table_.endBulkUpdate();
    open_ = false;
  }

 private:
  ChannelTable& table_;
  bool open_ = true;
};

}  // namespace tevrin
