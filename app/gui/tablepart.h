#pragma once
#include <QModelIndex>
#include <QObject>

class QAction;
class QMenu;
class QSortFilterProxyModel;
class QWidget;
namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class ChannelTableModel;

// The channel table in the window: its columns and their limits, the cell
// pictures, the name a screen reader announces, the pop-up menu and the
// background chosen in «Фон списка».
class TablePart : public QObject {
  Q_OBJECT
 public:
  TablePart(Ui::TMainF& ui, ChannelTableModel& model, QWidget& window);

  int selectedRow() const;  // -1 when no row is selected
  // The table's column behind a section of the view's header.
  int modelColumn(int section) const;
  QAction* addRowAction() const { return add_; }
  QAction* removeRowAction() const { return remove_; }
  QMenu& menu() const { return *menu_; }
  void showMenu(const QPoint& at);
  // Shift+F10 and the Menu key: the menu opens at the selected row.
  void showMenuAtSelection();
  // The satellite whose table the view shows, as a screen reader names it;
  // empty before the first.
  void showsSatellite(const QString& satellite);

  // "Добавить": a hand row, when a row is selected.
  void addHandRow();
  // "Удалить": the selected row; false when none is.
  bool removeSelectedRow();
  // «Фон списка»: 0 white, 1 the panel's, 2 the skin's.
  void setBackground(int entry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void nameTheTable();
  QModelIndex shownCell(int row) const;  // the row's first visible cell

  Ui::TMainF& ui_;
  ChannelTableModel& model_;
  // The view's model: the table without its "###" column, so that neither a
  // screen reader nor the keyboard's selection meets the row mark.
  QSortFilterProxyModel* shown_;
  QMenu* menu_;
  QAction* add_;
  QAction* remove_;
  QString satellite_;
};

}  // namespace tevrin
