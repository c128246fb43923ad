// The watch: the change log in-process, then tevrin-cli driven as a child
// against a local chart server and a private session bus on which this test
// owns the notification service and records every call.
#include "app/settings.h"
#include "base/notifier.h"
#include "cli/chartserver/chartserver.h"
#include "jobs/changelog.h"
#include "jobs/history.h"
#include "jobs/watch.h"
#include "scan/catalogue.h"
#include "support/faultserver.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/records.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace tevrin;

namespace {

// The built tevrin-cli binary that the tests run as a child process.
const QString kCli = QStringLiteral(TEVRIN_BINARY_DIR "/cli/tevrin-cli");
const QString kHotBird = QStringLiteral("Hot Bird 13.0°E");
const QString kAstra = QStringLiteral("Astra 1G 31.5°E");

using test::Channel;
using test::Page;
using test::Transponder;

// A name that a saved record cannot hold stays on both charts: an unchanged
// channel must never be reported, whatever its script.
QByteArray Chart(const QString& changing) {
  // Two transponders and four channels; only `changing` differs between FirstChart and
  // ChangedChart, so going from one to the other is one channel new and one gone.
  return Page(Transponder("11804 V", "DVB-S2") + Channel(changing, "TV", "FTA", "rus") +
              Channel("Ελληνική TV 😀", "TV", "FTA", "rus") + Channel("Euronews", "TV", "FTA", "ukr") +
              Transponder("10719 H", "DVB-S") + Channel("НТВ Мир", "TV", "Viaccess", "rus eng"));
}
QByteArray FirstChart() { return Chart("Первый канал"); }
QByteArray ChangedChart() { return Chart("Россия 1"); }

// Builds an entry at 03:`minute` on one fixed day with `added` new and `gone` gone names, counts
// equal to the list lengths.
ChangeEntry Entry(const QString& satellite, int minute, int added, int gone) {
  ChangeEntry e;
  e.time = QDateTime(QDate(2026, 5, 1), QTime(3, minute));
  e.satellite = satellite;
  // Names are numbered so every listed name is distinct.
  for (int i = 0; i < added; ++i) e.added.push_back({"11804 V", QString("Ελληνική TV 😀 %1").arg(i)});
  for (int i = 0; i < gone; ++i) e.gone.push_back({"12000 H", QString("TRT Türk %1").arg(i)});
  e.newCount = added;
  e.goneCount = gone;
  return e;
}

// The notification service of a desktop, as far as the tool uses it.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // The three texts of one Notify call that the tests compare.
  struct Call {
    QString app, summary, body;
  };
  QList<Call> calls;
  // Advertises plain bodies only; a test adds "body-markup" to see names escaped.
  QStringList capabilities{"body"};

 public slots:
  QStringList GetCapabilities() { return capabilities; }
  // Ignores the replace id, icon, actions, hints and timeout, and returns the call count after
  // appending as the notification id, so ids start at 1.
  uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    calls.append({app, summary, body});
    return uint(calls.size());
  }
};

// exitCode stays -1 unless the child exited normally; a timeout also leaves it -1.
struct Run {
  int exitCode = -1;
  QString out;
  QStringList errLines;
};

}  // namespace

class TstWatch : public QObject {
  Q_OBJECT

  QTemporaryDir site_;
  // Created in initTestCase, once the charts directory exists.
  std::unique_ptr<ChartServer> server_;
  QProcess busDaemon_;
  QString busAddress_;
  FakeNotifications notifications_;

  // Writes a chart page under the served site; position 13 is Hot Bird, 31 is Astra.
  void writeChart(const QByteArray& page, int position = 13) {
    test::WriteBytes(site_.filePath(QString("charts/%1.html").arg(position)), page);
  }

  // The child gets the system environment plus the chart URL and the session bus address it must
  // use.
  void start(QProcess& process, const QStringList& arguments, const QString& chartUrl, const QString& bus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRIN_CHART_URL", chartUrl);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    process.setProcessEnvironment(env);
    process.start(kCli, arguments);
  }
  // Waits in this thread's event loop, which serves the charts and the bus meanwhile.
  static Run finish(QProcess& process) {
    Run r;
    // After 60 seconds the child is killed and the run reported as "timed out".
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
      process.kill();
      process.waitForFinished(5000);
      r.errLines << "timed out";
      return r;
    }
    if (process.exitStatus() == QProcess::NormalExit) r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    // Standard error is split into its non-blank lines, so tests can count the messages.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split('\n'))
      if (!line.trimmed().isEmpty()) r.errLines << line;
    return r;
  }
  QString startBus(QProcess& daemon) { return test::StartPrivateBus(daemon, site_.path()); }

  // An empty chartUrl means the shared chart server; for the bus only a null string means the
  // shared bus, so an empty but non-null address would reach the child as it is.
  Run run(const QStringList& arguments, const QString& bus = QString(), const QString& chartUrl = QString()) {
    QProcess process;
    start(process, arguments, chartUrl.isEmpty() ? server_->baseUrl() : chartUrl,
          bus.isNull() ? busAddress_ : bus);
    return finish(process);
  }

 private slots:
  // The charts directory must exist before the server serves it; then a private bus is started and
  // this test connects to it as "fake-desktop".
  void initTestCase() {
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());

    busAddress_ = startBus(busDaemon_);
    QVERIFY(!busAddress_.isEmpty());
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, "fake-desktop");
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    // ExportAllSlots puts GetCapabilities and Notify on the bus, and owning the service name makes
    // the children find this fake as the desktop's notification service.
    QVERIFY(bus.registerObject(kNotificationPath, &notifications_, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.Notifications"));
  }
  void cleanupTestCase() {
    // Drops the connection before the bus daemon stops.
    QDBusConnection::disconnectFromBus("fake-desktop");
    busDaemon_.terminate();
    busDaemon_.waitForFinished(5000);
  }
  // Each test starts with no recorded calls, plain-body capabilities and the first chart at both
  // positions.
  void init() {
    notifications_.calls.clear();
    notifications_.capabilities = QStringList{"body"};
    writeChart(FirstChart(), 13);
    writeChart(FirstChart(), 31);
  }

  void changeLogKeepsTheNewestWithinItsBound() {
    test::TempExeDir base;
    const QString path = ChangeLogPath();
    const QDateTime now = QDateTime::currentDateTime();
    // Two of the three entries share minute 2, to test the order of equal times.
    std::vector<ChangeEntry> written{Entry(kHotBird, 1, 2, 1), Entry(kAstra, 2, 0, 3),
                                     Entry(kHotBird, 2, 1, 0)};
    WriteChangeLog(path, written);
    ChangeLogContents log = ReadChangeLog(path);
    QCOMPARE(log.damage, QString());
    // Every text comes back as written, whatever its script.
    QCOMPARE(log.entries, (std::vector<ChangeEntry>{Entry(kHotBird, 1, 2, 1), Entry(kAstra, 2, 0, 3),
                                                    Entry(kHotBird, 2, 1, 0)}));
    const std::vector<ChangeEntry> newest = NewestFirst(log.entries);
    // Of one time, the one written later comes first.
    QCOMPARE(newest[0].satellite + newest[1].satellite + newest[2].satellite, kHotBird + kAstra + kHotBird);
    // The minute-1 entry, the oldest, comes last.
    QCOMPARE(newest[2].time, Entry(kHotBird, 1, 0, 0).time);

    // Over the bound the oldest go first; the file stays within it.
    const qint64 oneEntry = ChangeEntryJson(Entry(kHotBird, 9, 2, 1)).size() + 1;
    // Ten appends at minutes 10 to 19, each written under the bound; the survivors are 17, 18 and
    // 19.
    for (int minute = 10; minute < 20; ++minute) {
      written = ReadChangeLog(path).entries;
      written.push_back(Entry(kHotBird, minute, 2, 1));
      WriteChangeLog(path, written, 3 * oneEntry + 10);
    }
    log = ReadChangeLog(path);
    QCOMPARE(int(log.entries.size()), 3);
    QCOMPARE(log.entries.front().time.time().minute(), 17);
    QVERIFY(QFileInfo(path).size() <= 3 * oneEntry + 10);
    // One entry larger than the bound still stays: it is the newest.
    written = ReadChangeLog(path).entries;
    // Forty names make this entry larger than the one-entry bound it is written with.
    written.push_back(Entry(kHotBird, 30, 40, 0));
    WriteChangeLog(path, written, oneEntry);
    QCOMPARE(int(ReadChangeLog(path).entries.size()), 1);

    // A chart that changed wholesale keeps its counts, not every name.
    std::vector<ChannelRow> rows;
    rows.reserve(kChangeListMax + 9);
    // Rows marked "+" are new, "-" gone and "" kept; kChangeListMax + 7 new rows overflow the name
    // list by seven.
    for (int i = 0; i < kChangeListMax + 7; ++i) rows.push_back({"+", {"1", "T", QString::number(i)}, {}});
    rows.push_back({"-", {"2", "T", "gone"}, {}});
    rows.push_back({"", {"3", "T", "kept"}, {}});
    const ChangeEntry big = ChangeEntryFromRows(kHotBird, Entry(kHotBird, 0, 0, 0).time, rows);
    QCOMPARE(big.newCount, kChangeListMax + 7);
    // The name list stops at kChangeListMax while newCount keeps the full count.
    QCOMPARE(int(big.added.size()), kChangeListMax);
    QCOMPARE(big.gone, (std::vector<ChangedChannel>{{"T", "gone"}}));
    // The JSON round trip gives back the same entry, cut list and full counts included.
    QCOMPARE(ChangeEntryFromJson(ChangeEntryJson(big)), std::optional<ChangeEntry>(big));
  }

  void damagedLogIsSetAsideAndANewOneStarted_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asLink");
    const QByteArray good = ChangeEntryJson(Entry(kHotBird, 1, 1, 0)) + "\n";
    QTest::newRow("garbage line") << good + "not json\n" + good << false;
    QTest::newRow("cut short") << good + good.left(good.size() / 2) << false;
    QByteArray miscounted = good;
    // A count of 0 beside one listed name makes the entry inconsistent.
    miscounted.replace("\"newCount\":1", "\"newCount\":0");
    QTest::newRow("more names than counted") << good + miscounted << false;
    // An intact log that is a symlink counts as damaged too.
    QTest::newRow("a link to another file") << good << true;
  }
  void damagedLogIsSetAsideAndANewOneStarted() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asLink);
    test::TempExeDir base;
    const QString path = ChangeLogPath(), other = base.file("other.txt");
    test::WriteBytes(asLink ? other : path, bytes);
    if (asLink) QVERIFY(QFile::link(other, path));
    QVERIFY(!ReadChangeLog(path).damage.isEmpty());

    // The next save that changes something sets it aside and starts anew.
    const QDateTime now(QDate(2026, 5, 2), QTime(4, 5, 6));
    ChannelTable table;
    table.appendRow(test::ScanRow(1, "11766 L", "Один"));
    // The fixed time makes the set-aside name predictable.
    const auto save = [&] {
      return SaveAndRecord(
          kAstra, table, now.date(), SaveSource::Cli, [](const QDate&) { return true; }, now);
    };
    QVERIFY(!save().entry);  // the first save: nothing to record, nothing read
    table.appendRow(test::ScanRow(2, "11766 L", "Два"));
    const RecordedSave result = save();
    QVERIFY(!result.logDamage.isEmpty());
    // The suffix is the save time 2026-05-02 04:05:06 written as date and time digits.
    QCOMPARE(result.logSetAside, path + ".damaged-20260502-040506");
    // The link itself is moved aside, not the file it points to.
    QCOMPARE(QFileInfo(result.logSetAside).isSymLink(), asLink);
    QCOMPARE(test::ReadBytes(result.logSetAside), bytes);  // kept whole for a look
    QCOMPARE(ReadChangeLog(path).entries, std::vector<ChangeEntry>{*result.entry});
    QVERIFY(!QFileInfo(path).isSymLink());
    if (asLink) QCOMPARE(test::ReadBytes(other), bytes);  // never written through
  }

  void notificationTextsCountAndCut() {
    // The noun's form follows the count: 2 takes one form, 21 the same form as 1, and 11 another.
    QCOMPARE(ChangeSummaryText(Entry(kHotBird, 0, 2, 1)), kHotBird + ": 2 новых, 1 ушел");
    QCOMPARE(ChangeSummaryText(Entry(kHotBird, 0, 21, 0)), kHotBird + ": 21 новый");
    QCOMPARE(ChangeSummaryText(Entry(kHotBird, 0, 0, 11)), kHotBird + ": 11 ушли");
    QCOMPARE(ChangeBodyText(Entry(kHotBird, 0, 1, 2)),
             QString("+ Ελληνική TV 😀 0\n− TRT Türk 0\n− TRT Türk 1"));
    // Four new and three gone make seven names; the body lists five and the last line counts the
    // remaining 2.
    ChangeEntry many = Entry(kHotBird, 0, 4, 3);
    QCOMPARE(ChangeBodyText(many).split('\n').mid(3),
             QStringList({"+ Ελληνική TV 😀 3", "− TRT Türk 0", "и ещё 2"}));
    many.goneCount = 900;  // a cut list: the rest is counted from the whole
    // The tail counts from the totals: 4 + 900 gone is 904, less the five listed gives 899.
    QVERIFY(ChangeBodyText(many).endsWith("\nи ещё 899"));
  }

  void watchListLivesBesideTheWindowSettings() {
    test::TempExeDir base;
    const QString ini = SettingsPath();
    WindowSettings window;
    window.width = 900;
    window.ukr = true;
    SaveSettings(ini, window);
    const QByteArray windowBytes = test::ReadBytes(ini);

    // Hot Bird is added once by number and once by name, but listed once; the output is sorted by
    // number, 5 then 6.
    Run r = run({"watch", "--add", "5", "--add", kAstra, "--add", kHotBird, "--base", base.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, "5\t" + kHotBird + "\n6\t" + kAstra + "\n");
    // The watch list is written after the window's lines, which keep their bytes.
    QVERIFY(test::ReadBytes(ini).startsWith(windowBytes));  // the window's lines as they were

    window.width = 700;  // the window closes later and writes its keys again
    SaveSettings(ini, window);
    // The window's later write keeps the list, in the order the satellites were first added.
    QCOMPARE(WatchedSatellites(ini), QStringList({kHotBird, kAstra}));
    QCOMPARE(LoadSettings(ini, {}).width, 700);

    // Removing a satellite that is not watched fails with exit code 2 and changes nothing.
    r = run({"watch", "--remove", "Amos 4.0°W", "--base", base.path()});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(WatchedSatellites(ini), QStringList({kHotBird, kAstra}));
    r = run({"watch", "--remove", "5", "--base", base.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(run({"watch", "--list", "--base", base.path()}).out, "6\t" + kAstra + "\n");
  }

  // Two list changes at the same moment, and the window's keys written
  // meanwhile: nobody's change is lost (each once lost the other's).
  void concurrentListChangesLoseNothing() {
    test::TempExeDir base;
    const QString ini = SettingsPath();
    int lost = 0;
    for (int round = 0; round < 20; ++round) {
      // Each round starts from no settings file and a list holding only satellite 7.
      QFile::remove(ini);
      QVERIFY(run({"watch", "--add", "7", "--base", base.path()}).exitCode == 0);
      QProcess add, remove;
      // The add alternates between 5 and 6, while the remove of 7 and the window's write run at
      // the same time.
      add.start(kCli, {"watch", "--add", QString::number(5 + round % 2), "--base", base.path()});
      remove.start(kCli, {"watch", "--remove", "7", "--base", base.path()});
      WindowSettings window;
      window.width = 600 + round;
      SaveSettings(ini, window);
      QVERIFY(QTest::qWaitFor(
          [&] { return add.state() == QProcess::NotRunning && remove.state() == QProcess::NotRunning; },
          60000));
      QCOMPARE(add.exitCode(), 0);
      QCOMPARE(remove.exitCode(), 0);
      // Only the added satellite may remain, and the window's width of this round must survive
      // too.
      if (WatchedSatellites(ini) != QStringList({SatelliteName(5 + round % 2)})) ++lost;
      if (LoadSettings(ini, {}).width != 600 + round) ++lost;
    }
    QCOMPARE(lost, 0);
  }

  void changedChartNotifiesOnceUnchangedNotAtAll() {
    test::TempExeDir base;
    const QStringList watch{"watch", "--notify", "--base", base.path()};
    // With nothing watched the run fails and points to the command that adds satellites.
    Run r = run(watch);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errLines.value(0).contains("tevrin-cli watch --add"), qPrintable(r.errLines.join('\n')));
    QCOMPARE(run({"watch", "--add", "5", "--add", "6", "--base", base.path()}).exitCode, 0);

    r = run(watch);  // the first run saves what the later ones compare with
    // Exit code 1 marks a change; a first run with no earlier table counts as one.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.contains(kNoPreviousShortText));
    QCOMPARE(notifications_.calls.size(), 0);

    // Only Hot Bird's chart changes; Astra's stays the same.
    writeChart(ChangedChart());
    r = run(watch);
    QCOMPARE(r.errLines, QStringList());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(notifications_.calls.size(), 1);
    QCOMPARE(notifications_.calls[0].app, QString("Tevrin"));
    QCOMPARE(notifications_.calls[0].summary, kHotBird + ": 1 новый, 1 ушел");
    QCOMPARE(notifications_.calls[0].body, QString("+ Россия 1\n− Первый канал"));
    // What the desktop notification showed is not printed again on standard output.
    QVERIFY(!r.out.contains("Россия 1"));  // shown on the desktop, not repeated

    r = run({"changes", "--base", base.path()});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Both lines carry the watch source tag, one line per changed channel.
    QVERIFY(lines[0].endsWith("  " + kHotBird + ": Россия 1 появился на 11804 V…  [наблюдение]"));
    QVERIFY(lines[1].endsWith("  " + kHotBird + ": Первый канал ушел с 11804 V…  [наблюдение]"));

    // An unchanged chart exits 0 and sends nothing more.
    r = run(watch);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(notifications_.calls.size(), 1);

    // scan --notify too; a body-markup service gets the name escaped.
    notifications_.capabilities << "body-markup";
    writeChart(Page(Transponder("11804 V", "DVB-S2") + Channel("AT&amp;T &lt;HD&gt;", "TV", "FTA", "rus")),
               31);
    // Astra's earlier table held three Russian channels; this chart has one, so one is new and
    // three gone.
    r = run({"scan", "6", "--lang", "rus", "--compare", "--notify", "--base", base.path()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(notifications_.calls.size(), 2);
    QCOMPARE(notifications_.calls[1].summary, kAstra + ": 1 новый, 3 ушли");
    QCOMPARE(notifications_.calls[1].body,
             QString("+ AT&amp;T &lt;HD&gt;\n− НТВ Мир\n− Первый канал\n− Ελληνική TV 😀"));
    QCOMPARE(int(ReadChangeLog(ChangeLogPath()).entries.size()), 1);  // only the watch keeps the log
  }

  void withoutBusOrServiceTheTextIsPrinted_data() {
    QTest::addColumn<bool>("busRuns");
    QTest::newRow("no session bus") << false;
    QTest::newRow("no notification service") << true;
  }
  void withoutBusOrServiceTheTextIsPrinted() {
    QFETCH(bool, busRuns);
    test::TempExeDir base;
    // A socket path that does not exist gives the child a bus address with nothing behind it.
    QString bus = "unix:path=" + base.file("no-bus-here");
    QProcess emptyBus;
    // This bus runs, but nobody owns the notification service on it.
    if (busRuns) bus = startBus(emptyBus);
    QVERIFY(!bus.isEmpty());
    QVERIFY(SaveWatchedSatellites(SettingsPath(), {kHotBird}));
    // The first run saves the table the second compares with.
    QCOMPARE(run({"watch", "--base", base.path()}, bus).exitCode, 1);
    writeChart(ChangedChart());
    const Run r = run({"watch", "--notify", "--base", base.path()}, bus);
    emptyBus.terminate();
    emptyBus.waitForFinished(5000);
    QCOMPARE(r.exitCode, 1);
    // The failed notification is one line on standard error, and the same text goes to standard
    // output instead.
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY2(r.errLines[0].startsWith("tevrin-cli: уведомление не показано: ") &&
                 r.errLines[0].contains(busRuns ? "служба уведомлений" : "нет сеансовой шины D-Bus"),
             qPrintable(r.errLines[0]));
    QVERIFY(r.out.endsWith("\n" + kHotBird + ": 1 новый, 1 ушел\n+ Россия 1\n− Первый канал\n"));
    QCOMPARE(notifications_.calls.size(), 0);
  }

  void faultsAreReportedAndTheOthersGoOn() {
    test::TempExeDir base;
    // The window's languages: Ukrainian only, so Euronews is the one channel kept.
    WindowSettings window;
    window.rus = false;
    window.ukr = true;
    SaveSettings(SettingsPath(), window);
    // An unknown name sits between two watched satellites.
    QVERIFY(SaveWatchedSatellites(SettingsPath(), {kHotBird, "Old Sat 1.0°W", kAstra}));
    Run r = run({"watch", "--base", base.path()});
    // The unknown name makes the exit code 2 while the other satellites are still scanned.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY(r.errLines[0].contains("\"Old Sat 1.0°W\" нет в каталоге"));
    // Hot Bird's row: position 13 and one channel kept, Euronews.
    QVERIFY(r.out.contains(QRegularExpression(QRegularExpression::escape(kHotBird) + " +13 +1 ")));

    // Astra's chart is gone: its line says so, its saved table stays, no notification.
    const QByteArray astraTable = test::ReadBytes(SavedTablePath(kAstra));
    QVERIFY(!astraTable.isEmpty());
    // Astra's chart is removed, so its fetch fails.
    QVERIFY(QFile::remove(site_.filePath("charts/31.html")));
    writeChart(Page(Transponder("11804 V", "DVB-S2") + Channel("Euronews", "TV", "FTA", "ukr") +
                    Channel("Еспресо", "TV", "FTA", "ukr")));
    // A damaged log: "changes" only reports it, the next watch sets it aside.
    test::WriteBytes(ChangeLogPath(), "{\"damaged\n");
    r = run({"changes", "--base", base.path()});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(QFile::exists(ChangeLogPath()));  // only reported; the next watch sets it aside
    r = run({"watch", "--notify", "--base", base.path()});
    QCOMPARE(r.exitCode, 2);
    // Astra's row shows dashes for its counts, then the failure text.
    QVERIFY(r.out.contains(QRegularExpression(QRegularExpression::escape(kAstra) + " +31 +- +- +- +\\S")));
    QCOMPARE(test::ReadBytes(SavedTablePath(kAstra)), astraTable);
    QCOMPARE(notifications_.calls.size(), 1);
    QCOMPARE(notifications_.calls[0].summary, kHotBird + ": 1 новый");
    // The damage is reported exactly once.
    QVERIFY(r.errLines.filter("журнал изменений повреждён").size() == 1);
    // The new log holds only Hot Bird's entry, and one set-aside copy of the damaged one exists.
    QCOMPARE(ReadChangeLog(ChangeLogPath()).entries.size(), size_t(1));
    QCOMPARE(QDir(base.path()).entryList({"changes.jsonl.damaged-*"}).size(), 1);
  }

  void oneRunAtATimeAndAKilledRunLeavesNoStuckLock() {
    test::TempExeDir base;
    QVERIFY(SaveWatchedSatellites(SettingsPath(), {kHotBird}));
    const QStringList watch{"watch", "--lang", "rus", "--base", base.path()};
    // The first run holds its download until the second has been refused.
    test::FaultServer held(test::FaultServer::Mode::Ok);
    held.setChunks(2);
    held.setHoldUntilRelease(true);
    QVERIFY(held.listen());
    QProcess first;
    start(first, watch, held.url(""), busAddress_);
    // Waits until the first run has made its one request and so holds the lock.
    QVERIFY(QTest::qWaitFor([&] { return held.requestCount() == 1; }, 30000));
    Run second = run(watch);
    QCOMPARE(second.exitCode, 2);
    // The refused run names the process that holds the lock.
    QCOMPARE(second.errLines,
             QStringList{QString("tevrin-cli: наблюдение уже идёт (процесс %1); этот запуск не начат")
                             .arg(first.processId())});
    // The held download has not finished, so no table was saved yet.
    QVERIFY(!QFile::exists(SavedTablePath(kHotBird)));
    // Released twice, once for each of the two chunks set above.
    held.release();
    held.release();
    const Run firstRun = finish(first);
    QCOMPARE(firstRun.errLines, QStringList());
    QVERIFY(firstRun.out.contains(kHotBird));
    // A run that ends normally removes its lock file.
    QVERIFY(!QFile::exists(WatchLockPath()));

    // Killed while it holds the lock: the next run takes the lock over.
    test::FaultServer silent(test::FaultServer::Mode::NoResponse);
    QVERIFY(silent.listen());
    QProcess killed;
    start(killed, watch, silent.url(""), busAddress_);
    QVERIFY(QTest::qWaitFor([&] { return silent.requestCount() == 1; }, 30000));
    ::kill(pid_t(killed.processId()), SIGKILL);
    finish(killed);
    // The lock file of the killed run is still there.
    QVERIFY(QFile::exists(WatchLockPath()));
    // The next run takes over the lock left by the dead process and finishes with no error.
    const Run next = run(watch);
    QCOMPARE(next.errLines, QStringList());
    QCOMPARE(next.exitCode, 1);  // no earlier table: counted as changed
    QVERIFY(QFile::exists(SavedTablePath(kHotBird)));
  }
};

QTEST_GUILESS_MAIN(TstWatch)
#include "tst_watch.moc"
