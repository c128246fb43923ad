#include "app/dailycheck.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tevrin;

namespace {

// systemd's user manager as far as the daily check asks it.
class StandInManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
 public:
  // Starts disabled, so a first refresh reads the check as Off.
  QString unitFileState = "disabled";
  QStringList calls;
  // Matched as a prefix of the recorded call text, so "EnableUnitFiles" refuses that method
  // whatever its units.
  QString refuse;  // a method answered with an error
  bool stall = false;

 public slots:
  QString GetUnitFileState(const QString& unit) {
    calls << "GetUnitFileState " + unit;
    // Any other unit gets a NoSuchUnit error, and the value returned below is then not what the
    // caller receives.
    if (unit != kWatchTimerUnit)
      sendErrorReply("org.freedesktop.systemd1.NoSuchUnit", "No such file or directory");
    return unitFileState;
  }
  bool EnableUnitFiles(const QStringList& units, bool runtime, bool force) {
    // With runtime or force the call text gets a suffix, so the expected sequences also check that
    // the check passes neither.
    if (answer("EnableUnitFiles " + units.join(',') + (runtime || force ? " runtime/force" : "")))
      unitFileState = "enabled";
    return true;
  }
  void DisableUnitFiles(const QStringList& units, bool runtime) {
    if (answer("DisableUnitFiles " + units.join(',') + (runtime ? " runtime" : "")))
      unitFileState = "disabled";
  }
  void Reload() { answer("Reload"); }
  QDBusObjectPath StartUnit(const QString& unit, const QString& mode) {
    answer("StartUnit " + unit + " " + mode);
    return QDBusObjectPath("/org/freedesktop/systemd1/job/1");
  }
  QDBusObjectPath StopUnit(const QString& unit, const QString& mode) {
    answer("StopUnit " + unit + " " + mode);
    return QDBusObjectPath("/org/freedesktop/systemd1/job/2");
  }

 private:
  bool answer(const QString& call) {
    calls << call;
    if (stall) {
      // The call stays pending with no reply ever sent, so only the caller's own timeout ends it;
      // the state is left unchanged.
      setDelayedReply(true);  // never answered
      return false;
    }
    if (refuse.isEmpty() || !call.startsWith(refuse)) return true;
    sendErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    return false;
  }
};

// The stand-in served on a connection of its own, and a tool's connection
// beside it; both leave the bus at the end of the scope.
struct ManagerOnBus {
  StandInManager manager;
  QDBusConnection service;
  QDBusConnection tool;
  ManagerOnBus(const QString& address)
      : service(QDBusConnection::connectToBus(address, "manager")),
        tool(QDBusConnection::connectToBus(address, "tool")) {
    service.registerObject("/org/freedesktop/systemd1", &manager, QDBusConnection::ExportAllSlots);
    service.registerService("org.freedesktop.systemd1");
  }
  ~ManagerOnBus() {
    service.unregisterService("org.freedesktop.systemd1");
    // Disconnecting by name drops both connections, so the next test can connect under the same
    // names and register the service again.
    QDBusConnection::disconnectFromBus("manager");
    QDBusConnection::disconnectFromBus("tool");
  }
  bool serving() const {
    return service.isConnected() && service.objectRegisteredAt("/org/freedesktop/systemd1");
  }
};

}  // namespace

class TstDailyCheck : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;

  // Unknown is the state before any answer; settled means a state is known and no call is pending,
  // within 15 seconds.
  static bool Settled(DailyCheck& check) {
    return test::WaitInEventLoop([&] { return check.state() != DailyCheck::State::Unknown && !check.busy(); },
                                 15000);
  }

 private slots:
  void initTestCase() {
    // An empty address means the private daemon did not start, and every test needs it.
    address_ = test::StartPrivateBus(daemon_, dir_.path());
    QVERIFY(!address_.isEmpty());
  }
  void cleanupTestCase() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }

  void turnsTheTimerOnAndOffAsSystemctlDoes() {
    ManagerOnBus bus(address_);
    QVERIFY(bus.serving());
    StandInManager& manager = bus.manager;
    DailyCheck check(bus.tool);
    check.refresh();
    QVERIFY(Settled(check));
    QCOMPARE(check.state(), DailyCheck::State::Off);

    manager.calls.clear();
    check.turn(true);
    QVERIFY(check.busy());
    QVERIFY(test::WaitInEventLoop([&] { return !check.busy() && check.state() == DailyCheck::State::On; }));
    // Turning on enables the unit file, reloads, starts the timer, and then reads the state back
    // to show it.
    QCOMPARE(manager.calls,
             QStringList({"EnableUnitFiles tevrin-watch.timer", "Reload",
                          "StartUnit tevrin-watch.timer replace", "GetUnitFileState tevrin-watch.timer"}));
    manager.calls.clear();
    check.turn(false);
    QVERIFY(test::WaitInEventLoop([&] { return !check.busy() && check.state() == DailyCheck::State::Off; }));
    // Turning off runs the other way round: the timer stops before its unit file is disabled.
    QCOMPARE(manager.calls,
             QStringList({"StopUnit tevrin-watch.timer replace", "DisableUnitFiles tevrin-watch.timer",
                          "Reload", "GetUnitFileState tevrin-watch.timer"}));

    // Refused: said in Russian, and the state shown is the manager's.
    manager.refuse = "EnableUnitFiles";
    QSignalSpy failed(&check, &DailyCheck::failed);
    check.turn(true);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toString(), QString("Ежедневная проверка не изменена: Access denied"));
    QVERIFY(Settled(check));
    // After the refusal the check reads the state again, and the manager still says disabled, so
    // Off is shown.
    QCOMPARE(check.state(), DailyCheck::State::Off);
  }

  void aManagerThatNeverAnswersTimesOut() {
    ManagerOnBus bus(address_);
    QVERIFY(bus.serving());
    DailyCheck check(bus.tool);
    check.refresh();
    QVERIFY(Settled(check));
    bus.manager.stall = true;
    QSignalSpy failed(&check, &DailyCheck::failed);
    check.turn(true);
    // The wait runs past the check's own call timeout, so the check's timeout ends the call before
    // the spy gives up.
    QVERIFY(failed.wait(DailyCheck::kCallTimeoutMs + 5000));
    QCOMPARE(failed.first().first().toString(),
             QString("Ежедневная проверка не изменена: диспетчер служб не ответил вовремя"));
    // A timed-out call must not leave the check busy.
    QVERIFY(!check.busy());
  }

  // No user manager (no systemd, a container) or no bus at all: the item
  // cannot be used, and says what would do it.
  void withoutAManagerItSaysWhatWouldDoIt() {
    // No service is registered on this bus, so the state query finds nobody to answer.
    DailyCheck check(QDBusConnection::connectToBus(address_, "alone"));
    check.refresh();
    QVERIFY(Settled(check));
    QCOMPARE(check.state(), DailyCheck::State::Unavailable);
    QVERIFY2(check.unavailableText().startsWith("Нет диспетчера служб пользователя (systemd)."),
             qPrintable(check.unavailableText()));
    QVERIFY(check.unavailableText().contains("systemctl --user enable --now tevrin-watch.timer"));
    check.turn(true);  // nothing to turn
    QVERIFY(!check.busy());
    QDBusConnection::disconnectFromBus("alone");

    // A socket path in the temporary directory where nothing listens, so the connection fails
    // outright.
    DailyCheck noBus(QDBusConnection::connectToBus(QString("unix:path=%1/none").arg(dir_.path()), "nobus"));
    noBus.refresh();
    // No Settled wait here: without a connection, the state is already Unavailable once refresh
    // returns.
    QCOMPARE(noBus.state(), DailyCheck::State::Unavailable);
    QVERIFY(noBus.unavailableText().startsWith("Нет сеансовой шины D-Bus"));
    QDBusConnection::disconnectFromBus("nobus");
  }
};

QTEST_GUILESS_MAIN(TstDailyCheck)
#include "tst_dailycheck.moc"
