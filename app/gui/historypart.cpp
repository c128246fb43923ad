/*
 * Adds the history, watch and daily-check entries to the table's menu and keeps their marks
 * matching the settings file and the DailyCheck's state. Check marks are set under signal
 * blockers, so setting them does not reach the action's listeners. The daily mark follows
 * DailyCheck's stateChanged, and each menu opening asks the manager anew.
 */
#include "app/gui/historypart.h"

#include "app/dailycheck.h"
#include "app/gui/historywindow.h"
#include "app/messages.h"
#include "app/settings.h"
#include "jobs/watch.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalBlocker>

namespace tevrin {

HistoryPart::HistoryPart(QMenu& tableMenu, QWidget& window) : parent_(window) {
  tableMenu.addSeparator();
  tableMenu.setToolTipsVisible(true);
  history_ = tableMenu.addAction(QStringLiteral("История изменений"));
  history_->setObjectName(QStringLiteral("N3"));
  history_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  history_->setShortcutContext(Qt::WindowShortcut);
  // The shortcut works in the window, not only while the menu is open.
  window.addAction(history_);
  watch_ = tableMenu.addAction(QStringLiteral("Следить за этим спутником"));
  watch_->setObjectName(QStringLiteral("N4"));
  watch_->setCheckable(true);
  daily_ = tableMenu.addAction(QStringLiteral("Проверять ежедневно"));
  daily_->setObjectName(QStringLiteral("N5"));
  daily_->setCheckable(true);
  // A DailyCheck on the session bus; setDailyCheck can replace it.
  setDailyCheck(std::make_unique<DailyCheck>());
}

HistoryPart::~HistoryPart() = default;

void HistoryPart::setDailyCheck(std::unique_ptr<DailyCheck> check) {
  dailyCheck_ = std::move(check);
  // Replacing destroys the old check, and its connections with it.
  connect(dailyCheck_.get(), &DailyCheck::stateChanged, this, &HistoryPart::showDailyState);
  connect(dailyCheck_.get(), &DailyCheck::failed, this,
          [](const QString& message) { Messages().error(message); });
  // The manager is asked when the menu opens, not at start-up.
  showDailyState();
}

void HistoryPart::showHistory(const QString& satellite) {
  // Created once, as a child of the window, and reused.
  if (!window_) window_ = new THistoryF(&parent_);
  window_->showFor(satellite);
}

void HistoryPart::updateMenu(const QString& satellite) {
  watch_->setEnabled(!satellite.isEmpty());
  const QSignalBlocker quiet(watch_);
  watch_->setChecked(!satellite.isEmpty() && WatchedSatellites(SettingsPath()).contains(satellite));
  // The answer comes later through stateChanged.
  dailyCheck_->refresh();
}

void HistoryPart::setWatched(const QString& satellite, bool watched) {
  if (satellite.isEmpty()) return;
  if (!SetSatelliteWatched(SettingsPath(), satellite, watched))
    Messages().error(QStringLiteral("Список наблюдения не записан: ") +
                     QDir::toNativeSeparators(SettingsPath()));
  const QSignalBlocker quiet(watch_);
  // Read back from the file, so after a failed write the mark shows what is stored.
  watch_->setChecked(WatchedSatellites(SettingsPath()).contains(satellite));
}

void HistoryPart::setDaily(bool on) {
  dailyCheck_->turn(on);
  // turn() has set busy, so the entry is disabled until the manager answers.
  showDailyState();  // the mark waits for the manager's answer
}

void HistoryPart::showDailyState() {
  const DailyCheck& check = *dailyCheck_;
  const bool known = check.state() == DailyCheck::State::On || check.state() == DailyCheck::State::Off;
  const QSignalBlocker quiet(daily_);
  // Enabled only for a known On or Off with no change under way; Unknown and Unavailable leave it
  // disabled.
  daily_->setEnabled(known && !check.busy());
  daily_->setChecked(check.state() == DailyCheck::State::On);
  daily_->setToolTip(
      check.state() == DailyCheck::State::Unavailable
          ? check.unavailableText()
          : QStringLiteral("Наблюдаемые спутники сканируются раз в день (tevrin-watch.timer)"));
}

}  // namespace tevrin
