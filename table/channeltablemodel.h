#pragma once
#include "table/channeltable.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace tevrin {

// The window's view of a channel table. Rows appended inside a bulk bracket
// are staged: the table's count() and row() see them at once, the view
// (rowCount(), data()) only when the outermost bracket closes, in one insert.
// Changes to rows the view already shows are told as they happen (removing,
// emptying) or once at the close (cell texts). A sort moves the persistent
// indexes (the view's selection) with their rows; staged rows are published
// first.
class ChannelTableModel : public QAbstractTableModel, private ChannelTableListener {
  Q_OBJECT
 public:
  static constexpr int kColumnCount = ChannelTable::kColumnCount;

  explicit ChannelTableModel(QObject* parent = nullptr);
  ~ChannelTableModel() override;

  ChannelTable& table() { return table_; }
  const ChannelTable& table() const { return table_; }

  // Maps image indexes to what the view shows (the window sets its icons).
  void setImageProvider(std::function<QVariant(int)> provider);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void aboutToAppend(int position) override;
  void appended() override;
  void aboutToRemove(int position) override;
  void removed() override;
  void aboutToClear() override;
  void cleared() override;
  void cellsChanged(int row, int lastColumn) override;
  void allCellsChanged() override;
  void aboutToSort() override;
  void sorted(const std::vector<int>& newPositions) override;
  void bulkUpdateOpened() override;
  void bulkUpdateClosed() override;

  void publishStagedRows();  // one insert of the rows appended inside the bracket

  ChannelTable table_;
  int shownRows_ = 0;  // the table's rows [0, shownRows_) are the view's; the rest are staged
  bool bulk_ = false;
  bool bulkDirty_ = false;
  bool telling_ = false;  // a begin... sent for the change under way
  std::function<QVariant(int)> imageProvider_;
};

}  // namespace tevrin
