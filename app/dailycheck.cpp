/*
 * Reads and changes whether the systemd user unit tevrin-watch.timer is enabled, through the
 * systemd Manager interface on the bus given to the constructor. refresh() asks GetUnitFileState
 * and turns the answer into On, Off or Unavailable with a reason text. turn() chains Manager calls
 * through call(): each step's success starts the next, and the last step clears busy_ and reads
 * the state back. Each request is built by ask() with a 5000 ms deadline. An error at any step
 * stops the chain, emits failed(), clears busy_ and refreshes. turn() acts only once a refresh has
 * answered On or Off.
 */
#include "app/dailycheck.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tevrin {
namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kByHand = QStringLiteral(
    "Вручную: systemctl --user enable --now tevrin-watch.timer, или строка в crontab: tevrin-cli watch --notify");

// Timeouts and missing replies get a fixed text; any other error gives its message, or its D-Bus
// name when the message is empty.
QString ErrorText(const QDBusError& error) {
  if (error.type() == QDBusError::Timeout || error.type() == QDBusError::NoReply)
    return QStringLiteral("диспетчер служб не ответил вовремя");
  return error.message().isEmpty() ? error.name() : error.message();
}

}  // namespace

DailyCheck::DailyCheck(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

// stateChanged is emitted even when nothing changed; `why` defaults to empty, so an On or Off
// answer clears an earlier reason.
void DailyCheck::setState(State state, const QString& why) {
  state_ = state;
  why_ = why;
  emit stateChanged();
}

QDBusPendingCallWatcher* DailyCheck::ask(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
  message.setArguments(arguments);
  // The watcher is a child of this object, so it is deleted with it. After kCallTimeoutMs the
  // reply arrives as a Timeout or NoReply error.
  return new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
}

void DailyCheck::call(const QString& method, const QVariantList& arguments,
                      const std::function<void()>& next) {
  auto* watcher = ask(method, arguments);
  // `next` is captured by value, so the rest of the chain outlives the caller's frame.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, next] {
    watcher->deleteLater();
    // The chain stops here and refresh() reads back whatever the finished steps left, e.g. a unit
    // enabled but not started. busy_ is cleared first so turn() is accepted again.
    if (watcher->isError()) {
      busy_ = false;
      emit failed(QStringLiteral("Ежедневная проверка не изменена: ") + ErrorText(watcher->error()));
      refresh();
      return;
    }
    next();
  });
}

void DailyCheck::refresh() {
  // Without a connected bus no call is made at all.
  if (!bus_.isConnected()) {
    setState(State::Unavailable,
             QStringLiteral("Нет сеансовой шины D-Bus, диспетчер служб недоступен. ") + kByHand);
    return;
  }
  auto* watcher = ask(QStringLiteral("GetUnitFileState"), {kWatchTimerUnit});
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    const QDBusPendingReply<QString> reply = *watcher;
    if (reply.isError()) {
      const QDBusError error = reply.error();
      // These four mean the manager itself, or its object or interface, is not on the bus; a
      // missing unit is told apart below by its error name or message.
      if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::UnknownObject ||
          error.type() == QDBusError::UnknownInterface || error.type() == QDBusError::UnknownMethod)
        setState(State::Unavailable,
                 QStringLiteral("Нет диспетчера служб пользователя (systemd). ") + kByHand);
      else if (error.name() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
               error.message().contains(QLatin1String("No such file")))
        setState(
            State::Unavailable,
            QStringLiteral("Таймер tevrin-watch.timer не установлен (он входит в пакет tevrin). ") + kByHand);
      else setState(State::Unavailable, QStringLiteral("Диспетчер служб не ответил: ") + ErrorText(error));
      return;
    }
    const QString file = reply.value();
    // Only "enabled" and "enabled-runtime" count as On; any other unit file state the manager
    // names is Off.
    setState(file == QLatin1String("enabled") || file == QLatin1String("enabled-runtime") ? State::On
                                                                                          : State::Off);
  });
}

void DailyCheck::turn(bool on) {
  // Ignored while a change is under way, and while the state is Unknown or Unavailable.
  if (busy_ || (state_ != State::On && state_ != State::Off)) return;
  busy_ = true;
  // One QStringList inside the list, so the unit names go as a single string-array argument.
  const QVariantList units{QStringList{kWatchTimerUnit}};
  const auto done = [this] {
    busy_ = false;
    refresh();
  };
  // As `systemctl --user enable --now` and `disable --now` do.
  if (on) {
    // Enable with runtime and force both false, reload the manager, then start the timer; each
    // step waits for the one before.
    call(QStringLiteral("EnableUnitFiles"), units + QVariantList{false, false}, [this, done] {
      call(QStringLiteral("Reload"), {}, [this, done] {
        call(QStringLiteral("StartUnit"), {kWatchTimerUnit, QStringLiteral("replace")}, done);
      });
    });
  } else {
    // Off runs the other way: stop, disable (runtime false), then reload.
    call(QStringLiteral("StopUnit"), {kWatchTimerUnit, QStringLiteral("replace")}, [this, units, done] {
      call(QStringLiteral("DisableUnitFiles"), units + QVariantList{false},
           [this, done] { call(QStringLiteral("Reload"), {}, done); });
    });
  }
}

}  // namespace tevrin
