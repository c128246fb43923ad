/*
 * A dialog that lists the change history through a HistoryModel behind a HistoryFilter and narrows
 * it by satellite, change kind and search text. reload() rereads the history, rebuilds the
 * satellite list and reapplies the filters; filtersChanged() pushes the three filters into the
 * proxy and writes the status line. File system events restart a short single-shot timer, so a
 * burst of changes leads to one reload. The folder and the file are both watched, and the file is
 * added again on each reload.
 */
#include "app/gui/historywindow.h"

#include "app/gui/accessiblecontrols.h"

#include "app/guard.h"
#include "app/historymodel.h"
#include "jobs/changewords.h"
#include "jobs/history.h"
#include "ui_THistoryF.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QSignalBlocker>

namespace tevrin {
namespace {

constexpr int kSettleMs = 150;
// The kind filter lists the kinds in this order, after "all".
const ChangeType kKinds[] = {ChangeType::New,   ChangeType::Gone,  ChangeType::Moved,      ChangeType::Coding,
                             ChangeType::Audio, ChangeType::Video, ChangeType::Transponder};

}  // namespace

THistoryF::THistoryF(QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::THistoryF>()),
      model_(new HistoryModel(this)),
      filter_(new HistoryFilter(this)),
      watcher_(new QFileSystemWatcher(this)) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("HistoryF"));
  filter_->setSourceModel(model_);
  QTableView* table = ui_->TableHistory;
  table->setModel(filter_);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->verticalHeader()->hide();
  KeepTheCurrentCellWithTheFocus(table);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setSectionResizeMode(HistoryModel::kDetails, QHeaderView::Stretch);
  for (const int column :
       {HistoryModel::kWhen, HistoryModel::kSatellite, HistoryModel::kKind, HistoryModel::kSource})
    table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  // Details stretches to fill the width; the channel column starts at 180 pixels.
  table->horizontalHeader()->resizeSection(HistoryModel::kChannel, 180);

  // -1 stands for every kind; filtersChanged turns a negative value into no kind filter.
  ui_->CmbKind->addItem(QStringLiteral("Все изменения"), -1);
  for (const ChangeType kind : kKinds) ui_->CmbKind->addItem(ChangeTypeWord(kind), static_cast<int>(kind));
  ui_->CmbSatellite->addItem(QStringLiteral("Все спутники"), QString());

  // Each connected handler runs inside RunGuarded, so an exception is shown instead of escaping
  // the event loop.
  const auto guarded = [](auto handler) { return [handler] { RunGuarded(handler); }; };
  connect(ui_->CmbSatellite, &QComboBox::currentIndexChanged, this, guarded([this] { filtersChanged(); }));
  connect(ui_->CmbKind, &QComboBox::currentIndexChanged, this, guarded([this] { filtersChanged(); }));
  connect(ui_->EditSearch, &QLineEdit::textChanged, this, guarded([this] { filtersChanged(); }));
  connect(ui_->BtnClose, &QPushButton::clicked, this, &QDialog::close);
  // The history is replaced by a rename: the folder's change says so.
  settle_.setSingleShot(true);
  // Each event restarts the 150 ms interval; the history is read once the events stop.
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, guarded([this] { reload(); }));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
  connect(watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
}

THistoryF::~THistoryF() = default;

void THistoryF::showFor(const QString& satellite) {
  reload();
  chooseSatellite(satellite);
  show();
  raise();
  activateWindow();
  ui_->TableHistory->setFocus();
}

void THistoryF::watchTheFolder() {
  const QString path = ChangeLogPath();
  const QString folder = QFileInfo(path).absolutePath();
  // The contains() checks keep a path from being added twice; the file is added only once it
  // exists, and each reload tries again.
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
  if (QFileInfo::exists(path) && !watcher_->files().contains(path)) watcher_->addPath(path);
}

void THistoryF::reload() {
  watchTheFolder();
  const ChangeLogContents history = ReadHistory();
  damage_ = history.damage;
  model_->setEntries(history.entries);
  // The satellite list follows the history; the choice stays when it can.
  const QString chosen = ui_->CmbSatellite->currentData().toString();
  {
    const QSignalBlocker quiet(ui_->CmbSatellite);
    while (ui_->CmbSatellite->count() > 1) ui_->CmbSatellite->removeItem(1);
    for (const QString& name : model_->satellites()) ui_->CmbSatellite->addItem(name, name);
  }
  // Goes back to the earlier choice, or to all satellites when it is gone, and applies the filters
  // once.
  chooseSatellite(chosen);
}

void THistoryF::chooseSatellite(const QString& satellite) {
  int index = ui_->CmbSatellite->findData(satellite);
  if (index < 0) index = 0;
  // Choosing the current index emits nothing, so the filters are applied directly.
  if (ui_->CmbSatellite->currentIndex() != index) ui_->CmbSatellite->setCurrentIndex(index);
  else filtersChanged();
}

void THistoryF::filtersChanged() {
  filter_->setSatellite(ui_->CmbSatellite->currentData().toString());
  const int kind = ui_->CmbKind->currentData().toInt();
  filter_->setKind(kind < 0 ? std::nullopt : std::optional<ChangeType>(static_cast<ChangeType>(kind)));
  filter_->setText(ui_->EditSearch->text());
  QString state;
  // A damaged log is reported first, then an empty history; otherwise the counts, e.g. 3 of 10
  // rows shown.
  if (!damage_.isEmpty())
    state = QStringLiteral("Журнал изменений повреждён (%1): %2. Следующее сохранение отложит его.")
                .arg(damage_, QDir::toNativeSeparators(ChangeLogPath()));
  else if (model_->rowCount() == 0)
    state =
        QStringLiteral("Изменений пока нет: они записываются, когда сохранённая таблица заменяется новой.");
  else state = QStringLiteral("Показано: %1 из %2").arg(filter_->rowCount()).arg(model_->rowCount());
  ui_->LabelState->setText(state);
}

int THistoryF::shownRows() const { return filter_->rowCount(); }

}  // namespace tevrin
