#include "app/gui/tablepart.h"

#include "app/gui/fonts.h"
#include "app/gui/pictures.h"
#include "app/gui/skin.h"
#include "table/channeltablemodel.h"
#include "ui_TMainF.h"

#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

namespace tevrin {
namespace {

struct ColumnLimits {
  int width, minimum, maximum;  // maximum 0: none
};
// "###" holds the row mark and is never visible.
constexpr ColumnLimits kColumns[ChannelTableModel::kColumnCount] = {{0, 0, 1},     {40, 35, 40}, {140, 60, 0},
                                                                    {195, 150, 0}, {45, 45, 0},  {45, 45, 45},
                                                                    {120, 0, 0},   {20, 20, 0}};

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
  QTableView* view = ui_.ListViewNew;
  view->setModel(&model_);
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
  QHeaderView* header = view->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setMinimumSectionSize(1);
  for (int c = 0; c < ChannelTableModel::kColumnCount; ++c) header->resizeSection(c, kColumns[c].width);
  view->setColumnHidden(0, true);
  header->setStretchLastSection(true);
  // Column limits: a section dragged past its limit snaps back to it.
  connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
    if (column <= 0 || column >= ChannelTableModel::kColumnCount) return;
    const ColumnLimits& limits = kColumns[column];
    int limited = std::max(size, limits.minimum);
    if (limits.maximum > 0) limited = std::min(limited, limits.maximum);
    if (limited != size && column != ChannelTableModel::kColumnCount - 1)
      header->resizeSection(column, limited);
  });
  // A scan names its satellite in the caption above the table, then fills
  // the table and sorts it.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { nameTheTable(); });
  connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { nameTheTable(); });
  connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] { nameTheTable(); });
}

// A screen reader announces the table by the satellite its caption names, and
// as the channels before the first scan; the caption itself stays empty then.
void TablePart::nameTheTable() {
  const QString satellite = ui_.GroupBoxTabl->title();
  const QString name = satellite.isEmpty() ? QStringLiteral("Каналы") : satellite;
  if (ui_.ListViewNew->accessibleName() != name) ui_.ListViewNew->setAccessibleName(name);
}

int TablePart::selectedRow() const {
  const QModelIndexList rows = ui_.ListViewNew->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int row = rows.first().row();
  return row >= 0 && row < model_.table().count() ? row : -1;
}

void TablePart::showMenu(const QPoint& at) { menu_->popup(ui_.ListViewNew->viewport()->mapToGlobal(at)); }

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
