#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace tevrin {

class DailyCheck;
class THistoryF;

// The change history and the watch in the window: «История» beside the
// table's buttons and Ctrl+H open «История изменений»; the table's pop-up menu
// opens it too, puts the shown satellite on the watch list or takes it off,
// and turns the daily check on or off.
class HistoryPart : public QObject {
  Q_OBJECT
 public:
  HistoryPart(QMenu& tableMenu, QWidget& window);
  ~HistoryPart() override;

  QAction* historyAction() const { return history_; }
  QAction* watchAction() const { return watch_; }
  QAction* dailyAction() const { return daily_; }
  THistoryF* historyWindow() const { return window_; }  // nullptr until first opened
  DailyCheck& dailyCheck() const { return *dailyCheck_; }
  // Tests talk to a stand-in service manager on a bus of their own.
  void setDailyCheck(std::unique_ptr<DailyCheck> check);

  void showHistory(const QString& satellite);
  // The menu's check marks as they stand for `satellite` (empty: none shown).
  void updateMenu(const QString& satellite);
  void setWatched(const QString& satellite, bool watched);
  void setDaily(bool on);

 private:
  void showDailyState();

  QWidget& parent_;
  QAction* history_;
  QAction* watch_;
  QAction* daily_;
  THistoryF* window_ = nullptr;
  std::unique_ptr<DailyCheck> dailyCheck_;
};

}  // namespace tevrin
