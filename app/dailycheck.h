#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCallWatcher;

namespace tevrin {

inline const QString kWatchTimerUnit = QStringLiteral("tevrin-watch.timer");

// The daily watch: the systemd user unit tevrin-watch.timer, enabled and
// started, or stopped and disabled, through the user's service manager over
// D-Bus, as a desktop's settings panel does it. Every call is asynchronous and
// has a deadline; the state shown is always the one the manager last gave.
class DailyCheck : public QObject {
  Q_OBJECT
 public:
  enum class State { Unknown, Unavailable, On, Off };
  static constexpr int kCallTimeoutMs = 5000;

  explicit DailyCheck(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  State state() const { return state_; }
  // Why the daily check cannot be set here, and the command that would set it.
  QString unavailableText() const { return why_; }
  bool busy() const { return busy_; }

  void refresh();      // asks the manager; stateChanged() when it answers
  void turn(bool on);  // failed() with a Russian message on refusal or timeout

 signals:
  void stateChanged();
  void failed(const QString& message);

 private:
  // A call to the manager, answered through the watcher (deleted by its handler).
  QDBusPendingCallWatcher* ask(const QString& method, const QVariantList& arguments);
  // A step of a change: `next` on success; on an error, failed() and the state read back.
  void call(const QString& method, const QVariantList& arguments, const std::function<void()>& next);
  void setState(State state, const QString& why = {});

  QDBusConnection bus_;
  State state_ = State::Unknown;
  QString why_;
  bool busy_ = false;
};

}  // namespace tevrin
