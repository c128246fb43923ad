#include "app/gui/tablepart.h"

#include "app/gui/accessiblecontrols.h"
#include "app/gui/fonts.h"
#include "app/gui/pictures.h"
#include "app/gui/skin.h"
#include "table/channeltablemodel.h"
#include "ui_TMainF.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace tevrin {
namespace {

// "###" holds the row mark and is never shown: the view's sections start at
// the table's column 1.
constexpr int kFirstShownColumn = 1;
constexpr int kShownColumns = ChannelTableModel::kColumnCount - kFirstShownColumn;

struct ColumnLimits {
  int width, minimum, maximum;  // maximum 0: none
};
constexpr ColumnLimits kColumns[kShownColumns] = {{40, 35, 40}, {140, 60, 0}, {195, 150, 0}, {45, 45, 0},
                                                  {45, 45, 45}, {120, 0, 0},  {20, 20, 0}};

class ShownColumns : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool filterAcceptsColumn(int column, const QModelIndex&) const override {
    return column >= kFirstShownColumn;
  }
};

}  // namespace

TablePart::TablePart(Ui::TMainF& ui, ChannelTableModel& model, QWidget& window) : ui_(ui), model_(model) {
  menu_ = new QMenu(&window);
  menu_->setObjectName(QStringLiteral("PopupMenuListNew"));
  menu_->setProperty("skinSection", QStringLiteral("ICOLINE"));
  add_ = menu_->addAction(QStringLiteral("Добавить"));
  add_->setObjectName(QStringLiteral("N1"));
  remove_ = menu_->addAction(QStringLiteral("Удалить"));
  remove_->setObjectName(QStringLiteral("N2"));

  static const QSize kCellImage(12, 12);
  static const QIcon images[] = {SvgIcon(QStringLiteral(":/images/tv.svg"), kCellImage),
                                 SvgIcon(QStringLiteral(":/images/free.svg"), kCellImage),
                                 SvgIcon(QStringLiteral(":/images/paid.svg"), kCellImage)};
  model_.setImageProvider([](int image) -> QVariant {
    if (image < 0 || image > 2) return {};
    return images[image];
  });
  // Rows are never filtered nor sorted here: the table sorts itself, so a
  // view row is the table's row.
  shown_ = new ShownColumns(this);
  shown_->setDynamicSortFilter(false);
  shown_->setSourceModel(&model_);
  QTableView* view = ui_.ListViewNew;
  view->setModel(shown_);
  view->setFont(DesignedFont(kSerifFamily, 13, true));
  view->setIconSize(kCellImage);
  view->setShowGrid(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setFrameShape(QFrame::NoFrame);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(17);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tab leaves the table; the arrows, Home, End and the page keys move in it.
  view->setTabKeyNavigation(false);
  view->installEventFilter(this);
  KeepTheCurrentCellWithTheFocus(view);
  QHeaderView* header = view->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setMinimumSectionSize(1);
  for (int c = 0; c < kShownColumns; ++c) header->resizeSection(c, kColumns[c].width);
  header->setStretchLastSection(true);
  // Column limits: a section dragged past its limit snaps back to it.
  connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
    if (section < 0 || section >= kShownColumns) return;
    const ColumnLimits& limits = kColumns[section];
    int limited = std::max(size, limits.minimum);
    if (limits.maximum > 0) limited = std::min(limited, limits.maximum);
    if (limited != size && section != kShownColumns - 1) header->resizeSection(section, limited);
  });
}

void TablePart::showsSatellite(const QString& satellite) {
  satellite_ = satellite;
  nameTheTable();
}

// A screen reader announces the table as the channels of the satellite it
// shows, a scanned or a stored one, and as the channels alone before.
void TablePart::nameTheTable() {
  const QString name =
      satellite_.isEmpty() ? QStringLiteral("Каналы") : QStringLiteral("Каналы: %1").arg(satellite_);
  if (ui_.ListViewNew->accessibleName() != name) ui_.ListViewNew->setAccessibleName(name);
}

bool TablePart::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui_.ListViewNew) return false;
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    showMenuAtSelection();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      showMenuAtSelection();
      return true;
    }
    // A row is the unit here, as in a list: Home and End go to the first and
    // the last one, not to the ends of a row.
    const bool home = key->key() == Qt::Key_Home, end = key->key() == Qt::Key_End;
    if ((home || end) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        model_.rowCount() > 0) {
      const QModelIndex cell = shownCell(home ? 0 : model_.rowCount() - 1);
      ui_.ListViewNew->selectionModel()->setCurrentIndex(
          cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      ui_.ListViewNew->scrollTo(cell);
      return true;
    }
  }
  return false;
}

int TablePart::modelColumn(int section) const { return section + kFirstShownColumn; }

QModelIndex TablePart::shownCell(int row) const { return shown_->index(row, 0); }

int TablePart::selectedRow() const {
  const QModelIndexList rows = ui_.ListViewNew->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int row = rows.first().row();
  return row >= 0 && row < model_.table().count() ? row : -1;
}

void TablePart::showMenu(const QPoint& at) { menu_->popup(ui_.ListViewNew->viewport()->mapToGlobal(at)); }

void TablePart::showMenuAtSelection() {
  QTableView* view = ui_.ListViewNew;
  const int row = selectedRow();
  QPoint at(0, 0);
  if (row >= 0) {
    const QModelIndex cell = shownCell(row);
    view->scrollTo(cell);
    at = view->visualRect(cell).bottomLeft();
  }
  showMenu(at);
}

void TablePart::addHandRow() {
  if (selectedRow() < 0) return;
  model_.table().appendHandRow();
}

bool TablePart::removeSelectedRow() {
  const int row = selectedRow();
  if (row < 0) return false;
  model_.table().removeRowAt(row);
  // No neighbour inherits the choice: a second "Удалить" needs a new one.
  ui_.ListViewNew->selectionModel()->clear();
  return true;
}

void TablePart::setBackground(int entry) {
  static const QString sections[] = {QStringLiteral("EDIT"), QStringLiteral("PANEL"), QStringLiteral("FORM")};
  if (entry < 0 || entry > 2) return;
  SetSkinSection(ui_.ListViewNew, sections[entry]);
}

}  // namespace tevrin
