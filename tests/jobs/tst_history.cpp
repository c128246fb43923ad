#include "base/errors.h"
#include "base/paths.h"
#include "base/savefile.h"
#include "cli/chartserver/chartserver.h"
#include "jobs/changewords.h"
#include "jobs/history.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include <cerrno>

using namespace tevrin;

namespace {

const QString kHotBird = QStringLiteral("Hot Bird 13.0°E");
const QString kAmos = QStringLiteral("Amos 4.0°W");
const QString kT1 = "12210 L.DVB-S.QPSK.SR 27500", kT2 = "11025 V.DVB-S2.8PSK.SR 30000";
const QDate kToday(2026, 12, 1);
const QDateTime kNow(kToday, QTime(10, 0));

void Fill(ChannelTable& table, const std::vector<ChannelRow>& rows) {
  table.clear();
  for (const ChannelRow& row : rows) table.appendRow(row);
}

RecordedSave Save(const QString& satellite, const std::vector<ChannelRow>& rows,
                  SaveSource source = SaveSource::Cli, const QDateTime& now = kNow) {
  ChannelTable table;
  Fill(table, rows);
  return SaveAndRecord(
      satellite, table, now.date(), source, [](const QDate&) { return true; }, now);
}

std::vector<ChannelRow> Before() {
  return {test::ScanRow(1, kT1, "Дом кино International"),
          test::ScanRow(2, kT1, "Бобёр HD", "rus", "MPEG-4", "DRE-Crypt"), test::ScanRow(3, kT1, "Кино ТВ"),
          test::ScanRow(4, kT1, "Ελληνική 😀")};
}
// One moved, one now free, one new, one gone.
std::vector<ChannelRow> After() {
  return {test::ScanRow(1, kT2, "Дом кино International"),
          test::ScanRow(2, kT1, "Бобёр HD", "rus", "MPEG-4", kFreeToAirText),
          test::ScanRow(3, kT1, "Ελληνική 😀"), test::ScanRow(4, kT2, "Новый")};
}

QStringList Lines(const std::vector<ChangeEntry>& entries) {
  QStringList out;
  for (const ChangeEntry& e : entries)
    for (const TypedChange& c : e.typedChanges()) out << ChangeLine(e.satellite, c);
  return out;
}

// A full disk for one kind of file: the writes into temporary files whose
// name holds `gFailing` fail.
QByteArray gFailing;
ssize_t FailingFor(int fd, const void* data, size_t size) {
  const QByteArray target = QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(fd)).toUtf8();
  if (target.contains(gFailing)) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

}  // namespace

class TstHistory : public QObject {
  Q_OBJECT
 private slots:
  void aSaveRecordsWhatChangedTypedAndOnce() {
    test::TempExeDir home;
    QVERIFY(!Save(kHotBird, Before()).entry);  // the first save: nothing to compare with
    QVERIFY(!QFile::exists(ChangeLogPath()));
    const RecordedSave saved = Save(kHotBird, After(), SaveSource::Window);
    QCOMPARE(saved.result, SaveResult::Saved);
    QVERIFY(saved.entry);
    const std::vector<ChangeEntry> history = ReadHistory().entries;
    QCOMPARE(history.size(), size_t(1));
    QCOMPARE(history[0], *saved.entry);
    QCOMPARE(history[0].source, QString("window"));
    QCOMPARE(
        Lines(history),
        QStringList({kHotBird + ": Дом кино International переехал с 12210 L… на 11025 V…",
                     kHotBird + ": Бобёр HD: кодировка DRE-Crypt → идет открыто",
                     kHotBird + ": Новый появился на 11025 V…", kHotBird + ": Кино ТВ ушел с 12210 L…"}));
    // The comparison's counts stay as they were: the move is one new and one gone.
    QCOMPARE(history[0].newCount, 2);
    QCOMPARE(history[0].goneCount, 2);
    // Saved again over an unchanged chart: nothing more.
    QVERIFY(!Save(kHotBird, After()).entry);
    QCOMPARE(ReadHistory().entries.size(), size_t(1));
  }

  // A channel gone from one satellite and new on another within 30 days went
  // across, whichever was saved first; beyond that they are unrelated.
  void channelsThatWentToAnotherSatellite() {
    test::TempExeDir home;
    Save(kHotBird, Before());
    Save(kAmos, {test::ScanRow(1, kT1, "Местный")});
    const ChangeEntry first = *Save(kHotBird, After(), SaveSource::Watch, kNow).entry;
    Save(kAmos, {test::ScanRow(1, kT1, "Местный"), test::ScanRow(2, kT1, "Кино ТВ")}, SaveSource::Watch,
         kNow.addDays(29));
    QStringList lines = Lines(ReadHistory().entries);
    QVERIFY(lines.contains(kHotBird + ": Кино ТВ ушел на " + kAmos));
    QVERIFY(lines.contains(kAmos + ": Кино ТВ пришел с " + kHotBird));
    // A run notifies its entries as the history holds them after its last save.
    QVERIFY(!Lines({first}).contains(kHotBird + ": Кино ТВ ушел на " + kAmos));
    QVERIFY(Lines(AsRecordedNow({first})).contains(kHotBird + ": Кино ТВ ушел на " + kAmos));
    QVERIFY(ChangeBodyText(AsRecordedNow({first})[0]).contains("− Кино ТВ (на " + kAmos + ")"));

    test::TempExeDir later;
    Save(kHotBird, Before());
    Save(kAmos, {test::ScanRow(1, kT1, "Местный")});
    Save(kAmos, {test::ScanRow(1, kT1, "Местный"), test::ScanRow(2, kT1, "Кино ТВ")}, SaveSource::Cli, kNow);
    Save(kHotBird, After(), SaveSource::Cli, kNow.addDays(31));
    lines = Lines(ReadHistory().entries);
    QVERIFY(lines.contains(kHotBird + ": Кино ТВ ушел с 12210 L…"));
    QVERIFY(lines.contains(kAmos + ": Кино ТВ появился на 12210 L…"));
  }

  // A full disk at each write of a save: the previous table and its
  // companion stay, no entry is written, and the next save records it all.
  void aFullDiskAtEachStepKeepsTableAndHistoryTogether_data() {
    QTest::addColumn<QByteArray>("failing");
    QTest::newRow("the table") << QByteArray(".rec.tmp");
    QTest::newRow("its companion") << QByteArray(".rec.json.tmp");
    QTest::newRow("the history") << QByteArray("changes.jsonl");
  }
  void aFullDiskAtEachStepKeepsTableAndHistoryTogether() {
    QFETCH(QByteArray, failing);
    test::TempExeDir home;
    Save(kHotBird, Before());
    Save(kAmos, {test::ScanRow(1, kT1, "Местный")});
    Save(kAmos, {test::ScanRow(1, kT2, "Местный")});  // a history to keep
    const QByteArray table = test::ReadBytes(SavedTablePath(kHotBird));
    const QByteArray texts = test::ReadBytes(SavedTablePath(kHotBird) + ".json");
    const QByteArray history = test::ReadBytes(ChangeLogPath());

    const SystemWriteFunction real = SystemWrite();
    SystemWrite() = FailingFor;
    gFailing = failing;
    QString error;
    try {
      Save(kHotBird, After());
    } catch (const TevrinError& e) {
      error = e.message();
    }
    SystemWrite() = real;
    QVERIFY2(error.startsWith("Не удалось сохранить таблицу спутника " + kHotBird), qPrintable(error));
    QVERIFY2(error.endsWith(SystemErrorText(ENOSPC)), qPrintable(error));
    QCOMPARE(test::ReadBytes(SavedTablePath(kHotBird)), table);
    QCOMPARE(test::ReadBytes(SavedTablePath(kHotBird) + ".json"), texts);
    QCOMPARE(test::ReadBytes(ChangeLogPath()), history);

    QVERIFY(Save(kHotBird, After()).entry);
    QCOMPARE(Lines(ReadHistory().entries).size(), 1 + 4);
  }

  // The process ended after the entry was written and before the table took
  // its name: the entry names the table it replaced, which is still there.
  // It is not read, the next write drops it, and the save done again records
  // it once.
  void anEntryWhoseTableNeverLandedIsDropped() {
    test::TempExeDir home;
    Save(kHotBird, Before());
    const QByteArray table = test::ReadBytes(SavedTablePath(kHotBird));
    const QByteArray texts = test::ReadBytes(SavedTablePath(kHotBird) + ".json");
    QVERIFY(Save(kHotBird, After()).entry);
    test::WriteBytes(SavedTablePath(kHotBird), table);  // as it was before the rename
    test::WriteBytes(SavedTablePath(kHotBird) + ".json", texts);
    QCOMPARE(ReadChangeLog(ChangeLogPath()).entries.size(), size_t(1));
    QCOMPARE(ReadHistory().entries.size(), size_t(0));

    QVERIFY(Save(kHotBird, After()).entry);
    QCOMPARE(ReadChangeLog(ChangeLogPath()).entries.size(), size_t(1));
    // An entry of a table saved since, by anyone, stays.
    Save(kHotBird, Before());
    QCOMPARE(ReadHistory().entries.size(), size_t(2));
  }

  // The window saving while tevrin-cli saves the same satellite, again and
  // again: each save compares with the one before, so the history's entries
  // chain from table to table with none missing and none twice.
  void twoWritersInOneFolderTakeTurns() {
    test::TempExeDir home;
    QTemporaryDir site;
    QVERIFY(QDir(site.path()).mkpath("charts"));
    // Both tables long, so that the two saves overlap often without the lock.
    QString chart = test::Transponder("12210 L", "DVB-S") + test::Channel("Первый", "TV", "Conax", "rus") +
                    test::Channel("Второй", "TV", "FTA", "rus");
    for (int i = 0; i < 2000; ++i) chart += test::Channel(QString("Карта %1").arg(i), "TV", "FTA", "rus");
    test::WriteBytes(site.filePath("charts/13.html"), test::Page(chart));
    ChartServer server(site.path());
    server.setLogging(false);
    QVERIFY(server.listen());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRIN_CHART_URL", server.baseUrl());

    const auto startCli = [&](QProcess& cli) {
      cli.setProcessEnvironment(env);
      cli.start(TEVRIN_BINARY_DIR "/cli/tevrin-cli",
                {"scan", "5", "--lang", "rus", "--save", "--base", home.path()});
    };
    QProcess first;
    startCli(first);
    QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(first.exitCode(), 0);
    // The window's table: the chart's, its first channel paid otherwise.
    std::vector<SavedRecord> scanned;
    QVERIFY(ReadSavedTable(SavedTablePath(kHotBird), scanned));
    QCOMPARE(scanned.size(), size_t(2002));

    int cliSaves = 0, windowSaves = 0;
    for (int round = 0; round < 12; ++round) {
      QProcess cli;
      startCli(cli);
      while (cli.state() != QProcess::NotRunning) {
        ChannelTable table;
        for (const SavedRecord& r : scanned)
          table.appendRow(test::ScanRow(table.count() + 1, r.transponder, r.channelName, r.audio, r.video,
                                        table.count() == 0 ? QString("BISS %1").arg(round) : r.coding));
        if (SaveAndRecord(kHotBird, table, kToday, SaveSource::Window, [](const QDate&) {
              return true;
            }).entry)
          ++windowSaves;
        QTest::qWait(2);
      }
      QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0,
               cli.readAllStandardError().constData());
      ++cliSaves;
    }
    const std::vector<ChangeEntry> history = ReadHistory().entries;
    QVERIFY(windowSaves > 0);
    QVERIFY2(history.size() > size_t(windowSaves),
             qPrintable(QString("%1 entries, %2 window saves").arg(history.size()).arg(windowSaves)));
    int fromCli = 0;
    for (size_t i = 1; i < history.size(); ++i) {
      QCOMPARE(history[i].tableBefore, history[i - 1].tableAfter);
      fromCli += history[i].source == "cli";
    }
    QVERIFY(fromCli > 0);
    QCOMPARE(cliSaves, 12);
    // And the table is the one the last entry names.
    QFile last(SavedTablePath(kHotBird));
    QVERIFY(last.open(QIODevice::ReadOnly));
    QCOMPARE(ReadSavedRecords(last, [](const SavedRecord&) {}).digest.toHex(), history.back().tableAfter);
  }
};

QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
