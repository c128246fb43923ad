// The command-line companion, driven as a separate process against a local
// chart server; its results are checked against the core run in-process.
#include "cli/chartserver/chartserver.h"
#include "scan/catalogue.h"
#include "scan/chartparser.h"
#include "scan/scandriver.h"
#include "support/faultserver.h"
#include "support/testsupport.h"
#include "table/csvexport.h"
#include "table/records.h"
#include "table/tableactions.h"
#include "tools/gencharts/chartgen.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utime.h>
#include <csignal>
#include <ctime>
#include <functional>

using namespace tevrin;

namespace {

// Path of the command-line executable built beside the tests; every run below starts this binary
// as a child process.
const QString kCli = QStringLiteral(TEVRIN_BINARY_DIR "/cli/tevrin-cli");
const QString kHotBird = QStringLiteral("Hot Bird 13.0°E");  // index 5, chart position 13

using test::Channel;
using test::Page;
using test::Transponder;

// The page as first scanned; the changed one drops "Первый канал" and adds "Россия 1".
QByteArray FirstChart() {
  // With only Russian ticked, the scans below keep two rows of this page: НТВ Мир on 10719 H and
  // Первый канал on 11804 V.
  return Page(Transponder("11804 V", "DVB-S2") + Channel("Первый канал", "TV", "FTA", "rus") +
              Channel("BBC", "TV", "FTA", "eng") + Channel("Радио Мир", "R", "FTA", "rus") +
              Transponder("10719 H", "DVB-S") + Channel("НТВ Мир", "TV", "Viaccess", "rus eng") +
              Channel("Євроспорт", "TV", "FTA", "ukr") + Channel("ZDF", "TV", "FTA", "deu"));
}
// Scanned with Russian against a table saved from FirstChart, this page gives one new row (Россия
// 1) and one gone row (Первый канал).
QByteArray ChangedChart() {
  return Page(Transponder("11804 V", "DVB-S2") + Channel("Россия 1", "TV", "FTA", "rus") +
              Transponder("10719 H", "DVB-S") + Channel("НТВ Мир", "TV", "Viaccess", "rus eng"));
}

// Outcome of one child run; exitCode stays -1 when the child failed to start, died of a signal or
// was killed after the time limit.
struct Run {
  int exitCode = -1;
  QByteArray out;
  QStringList errLines;  // non-empty stderr lines
};

// Everything in `dir` and below, as relative paths.
QStringList Tree(const QString& dir) {
  // Hidden and system entries are included so that dot-files and locks count as leftovers, and the
  // list is sorted so it can be compared with QCOMPARE.
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Backdates access and modification times by two minutes, past the one-minute age after which
// leftovers of a killed run are removed.
void MakeOld(const QString& path) {
  const std::time_t twoMinutesAgo = std::time(nullptr) - 120;
  const utimbuf times{twoMinutesAgo, twoMinutesAgo};
  // QVERIFY here returns only from this helper; the failure is still recorded against the running
  // test.
  QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// Parser host for the in-process scan: ticks Russian alone and gives no other language code, the
// same choice as "--lang rus".
class RusOnly final : public ChartParserHost {
 public:
  bool isTicked(Language l) override { return l == Language::Rus; }
  QString otherLanguageText() override { return {}; }
};

}  // namespace

// One chart server, started in initTestCase, serves site_ for every test; tests change what it
// serves by rewriting chart files.
class TstCli : public QObject {
  Q_OBJECT

  QTemporaryDir site_;
  std::unique_ptr<ChartServer> server_;

  // Writes the page as charts/<position>.html in the served folder; the default 13 is Hot Bird's
  // chart. The tests rely on the next run fetching the rewritten file.
  void writeChart(const QByteArray& page, int position = 13) {
    QFile f(site_.filePath(QString("charts/%1.html").arg(position)));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(page), page.size());
  }

  // Runs the executable while this thread's event loop keeps serving the charts.
  Run run(const QStringList& arguments, const QString& chartUrl = QString(),
          const std::function<void()>& inChild = {}) {
    QProcess process;
    // The modifier runs in the child after the fork and before the executable is loaded, so limits
    // and signal dispositions set there apply only to the tool.
    if (inChild) process.setChildProcessModifier(inChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty chartUrl means the class's own server.
    env.insert("TEVRIN_CHART_URL", chartUrl.isEmpty() ? server_->baseUrl() : chartUrl);
    process.setProcessEnvironment(env);
    // The chart server lives on this thread, so waiting with a blocking waitForFinished would
    // leave its requests unanswered; the local event loop keeps serving until the child ends,
    // fails or the limit fires.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start(kCli, arguments);
    // Sixty seconds for one run.
    limit.start(60000);
    // If start already failed, errorOccurred may have fired before exec, and the loop would
    // otherwise sit until the time limit.
    if (process.state() != QProcess::NotRunning) loop.exec();
    Run r;
    // Still running means the limit fired: the child is killed and the run reports only "timed
    // out" with exit code -1.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
      r.errLines << "timed out";
      return r;
    }
    // A crash or signal death keeps exitCode at -1, which fileSizeLimitGivesItsMessageNotASignal
    // relies on to tell a signal from a handled error.
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
      r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    // Blank lines are dropped so errLines.size() counts messages; a one-line error gives exactly
    // one entry.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split('\n'))
      if (!line.trimmed().isEmpty()) r.errLines << line;
    return r;
  }

  // SkipEmptyParts drops the empty piece after the final newline, so the count equals the printed
  // lines.
  static QStringList Lines(const QByteArray& out) {
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
  }

 private slots:
  // The environment variable also reaches children started without run(), such as the concurrent
  // scans, which inherit this process's environment.
  void initTestCase() {
    QVERIFY2(QFile::exists(kCli), qPrintable(kCli));
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    writeChart(FirstChart());
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
  }

  // Tests rewrite Hot Bird's chart and add position 31, so each test starts from the first chart
  // with no Astra page.
  void init() {
    writeChart(FirstChart());
    QFile::remove(site_.filePath("charts/31.html"));
  }

  // Two scans of different satellites in one data folder at once, as the
  // window and a cron job run them: each saved table is its own satellite's.
  // They once shared one scratch file and saved each other's channels.
  void concurrentScansKeepTheirOwnCharts() {
    test::TempExeDir base;
    // Astra's chart lives at position 31, with one Russian channel.
    writeChart(Page(Transponder("12000 V", "DVB-S") + Channel("Астра", "TV", "FTA", "rus")), 31);
    const QString astra = SatelliteName(6);
    int wrong = 0;
    // Twenty-five rounds give the two scans many chances to overlap; wrong counts each table that
    // holds the other satellite's channels.
    for (int round = 0; round < 25; ++round) {
      QProcess hotBird, astraScan;
      // Errors go straight to the test log; standard output is never read here.
      for (QProcess* p : {&hotBird, &astraScan}) p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      hotBird.start(kCli, {"scan", "5", "--lang", "rus", "--save", "--base", base.path()});
      astraScan.start(kCli, {"scan", "6", "--lang", "rus", "--save", "--base", base.path()});
      // qWaitFor keeps processing events, so the chart server answers both children while waiting.
      QVERIFY(QTest::qWaitFor(
          [&] {
            return hotBird.state() == QProcess::NotRunning && astraScan.state() == QProcess::NotRunning;
          },
          60000));
      QCOMPARE(hotBird.exitCode(), 0);
      QCOMPARE(astraScan.exitCode(), 0);
      std::vector<SavedRecord> hot, other;
      QVERIFY(ReadSavedTable(SavedTablePath(kHotBird), hot));
      QVERIFY(ReadSavedTable(SavedTablePath(astra), other));
      // Hot Bird's table must hold its two Russian rows with НТВ Мир first in transponder order,
      // and Astra's exactly its one channel.
      if (hot.size() != 2 || hot[0].channelName != QString("НТВ Мир")) ++wrong;
      if (other.size() != 1 || other[0].channelName != QString("Астра")) ++wrong;
    }
    QCOMPARE(wrong, 0);
    // No "cache" scratch file may be left in the data folder after both runs.
    QCOMPARE(QDir(base.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());
  }

  void listNamesTheEighteenSatellites() {
    // Each line is the index, the name and the chart position, separated by tabs.
    const Run r = run({"list"});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = Lines(r.out);
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines.first(), QString("1\tAmos 4.0°W\t356"));
    QCOMPARE(lines[4], QString("5\t") + kHotBird + "\t13");
    QCOMPARE(lines.last(), QString("18\tExspress AM33 96.5°E\t96"));
  }

  void scanPrintsSortedNumberedRows() {
    test::TempExeDir base;
    Run r = run({"scan", "5", "--lang", "rus", "--base", base.path()});
    // Standard error is checked first so a failure shows the tool's message.
    QCOMPARE(r.errLines, QStringList());
    QCOMPARE(r.exitCode, 0);
    // Rows are sorted by transponder (10719 H before 11804 V) and renumbered from 1; the first,
    // empty field is the mark column and the last field is empty too. Free-to-air coding prints as
    // "идет открыто".
    QCOMPARE(Lines(r.out), QStringList({"\t1\t10719 H.DVB-S\tНТВ Мир\trus eng\tMPEG-2\tViaccess\t",
                                        "\t2\t11804 V.DVB-S2\tПервый канал\trus\tMPEG-2\tидет открыто\t"}));
    QCOMPARE(QDir(base.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    // The name works as the index does; the other code is one more box, the sort is stable.
    r = run({"scan", kHotBird, "--lang", "ukr,rus,deu", "--base", base.path()});
    QCOMPARE(r.exitCode, 0);
    QStringList names;
    // Keeps the number and channel name columns.
    for (const QString& line : Lines(r.out))
      names << line.section('\t', 1, 1) + " " + line.section('\t', 3, 3);
    // Worked case: Ukrainian, Russian and German keep four channels; the three on 10719 H stay in
    // chart order before the one on 11804 V, and BBC (eng) is dropped.
    QCOMPARE(names, QStringList({"1 НТВ Мир", "2 Євроспорт", "3 ZDF", "4 Первый канал"}));
  }

  void exportMatchesTheCore() {
    // The same scan in-process gives the rows whose export the tool must write.
    test::TempExeDir home;
    // Collects any message box the in-process scan would show; none may appear.
    test::RecordingMessages boxes;
    ChannelTable table;
    RusOnly host;
    QCOMPARE(RunChartScan(5, table, host, nullptr), ScanResult::Completed);
    QCOMPARE(table.count(), 2);
    const QString expectedPath = home.file("expected.csv");
    ExportTable(table.rows(), expectedPath);
    QFile expected(expectedPath);
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QByteArray expectedBytes = expected.readAll();
    // The export uses CRLF line ends, so the byte comparison below also checks that the tool keeps
    // them.
    QVERIFY(expectedBytes.contains("\r\n"));

    // A folder name with a space checks that the output path is taken as given.
    const QString outPath = home.file("out dir/chart.csv");
    QVERIFY(QDir(home.path()).mkpath("out dir"));
    Run r = run({"scan", "5", "--lang", "rus", "--base", home.path(), "--out", outPath});
    QCOMPARE(r.exitCode, 0);
    QFile written(outPath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expectedBytes);

    // With --csv the export lines go to standard output, each row written as ExportLine gives it,
    // with no header.
    r = run({"scan", "5", "--lang", "rus", "--base", home.path(), "--csv"});
    QCOMPARE(r.exitCode, 0);
    QByteArray lines;
    for (const ChannelRow& row : table.rows()) lines += ExportLine(row);
    QCOMPARE(r.out, lines);
    QVERIFY(boxes.boxes.isEmpty());
  }

  void saveThenCompare() {
    test::TempExeDir base;
    const QString saved = SavedTablePath(kHotBird);
    QVERIFY(saved.startsWith(base.path()));

    // No saved table yet: the window's message, and --save still writes the first one.
    const QDate dayBefore = QDate::currentDate();  // the run may cross midnight
    Run r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--compare", "--save"});
    const QDate dayAfter = QDate::currentDate();
    // A single scan with no earlier table fails with status 2, while a batch counts the same case
    // as a change.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    // The line carries the "tevrin-cli: " prefix, so only its end is compared, with whitespace
    // simplified on the expected text.
    QVERIFY2(r.errLines[0].endsWith(NoPreviousTableText(kHotBird).simplified()), qPrintable(r.errLines[0]));
    std::vector<SavedRecord> records;
    QVERIFY(ReadSavedTable(saved, records));
    QCOMPARE(int(records.size()), 2);
    QCOMPARE(records[0].channelName, QString("НТВ Мир"));
    // Index 1 is the 11804 V row, second in transponder order.
    QCOMPARE(records[1].transponder, QString("11804 V.DVB-S2"));
    QVERIFY2(records[1].saveDate == SaveDateText(dayBefore) || records[1].saveDate == SaveDateText(dayAfter),
             qPrintable(records[1].saveDate));

    // Same chart as the one just saved: three lines, the second naming the saved date, and status
    // 0.
    r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--compare"});
    QCOMPARE(r.errLines, QStringList());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Lines(r.out),
             QStringList({"Сравнение завершено.", "(сравнивался с датой: " + records[1].saveDate + "г.)",
                          "Изменений не обнаружено."}));

    writeChart(ChangedChart());
    r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--compare"});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = Lines(r.out);
    QCOMPARE(lines.size(), 5);
    // The new row keeps its place among the current rows, numbered 2; the gone row follows them,
    // numbered 3.
    QCOMPARE(lines[0], QString("+\t2\t11804 V.DVB-S2\tРоссия 1\trus\tMPEG-2\tидет открыто\tПоявился"));
    QCOMPARE(lines[1], QString("-\t3\t11804 V.DVB-S2\tПервый канал\trus\tMPEG-2\tидет открыто\tУшел"));
    QCOMPARE(lines[2], QString("Сравнение завершено"));
    // The line between, naming the compared date, is not checked.
    QCOMPARE(lines[4], QString("Найдено 2 новых записей."));

    // --no-overwrite refuses before anything is fetched and leaves the file as it was.
    QFile before(saved);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = before.readAll();
    before.close();
    // A saved table now exists, so --no-overwrite makes the run fail with status 2 and one error
    // line.
    r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--save", "--no-overwrite"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(before.readAll(), savedBytes);
    before.close();

    // Compare then save: the comparison still sees the old table, the save replaces it.
    r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--compare", "--save"});
    QCOMPARE(r.exitCode, 1);
    records.clear();
    QVERIFY(ReadSavedTable(saved, records));
    QCOMPARE(int(records.size()), 2);
    QCOMPARE(records[1].channelName, QString("Россия 1"));  // no gone row is saved
    // The table saved from the changed chart compares unchanged.
    r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--compare"});
    QCOMPARE(r.exitCode, 0);
  }

  void showFiltersByPackage() {
    test::TempExeDir base;
    const auto row = [](const QString& tr, const QString& name) {
      // A saved row with the given transponder and name; its stored number 9 is replaced by the
      // printed numbering from 1.
      return ChannelRow{"", {"9", tr, name, "rus", "MPEG-4", "идет открыто"}, {}};
    };
    WriteSavedTable(SavedTablePath(kHotBird),
                    {row("12000 H.NTV+", "Канал НТВ"), row("12100 V.Tricolor", "Канал Три"),
                     row("12200 V.tri ntv", "Прочий")},
                    QDate(2024, 3, 1));
    // Runs show with the flags and returns "number name" per line, or {"failed"} on any error so
    // the comparison shows it.
    const auto shown = [&](const QStringList& flags) {
      const Run r = run(QStringList{"show", "5", "--base", base.path()} + flags);
      QStringList out;
      if (r.exitCode != 0 || !r.errLines.isEmpty()) return QStringList{"failed"};
      for (const QString& line : Lines(r.out))
        out << line.section('\t', 1, 1) + " " + line.section('\t', 3, 3);
      return out;
    };
    // The third row, "tri ntv" in lower case, is shown only when no package flag is given.
    QCOMPARE(shown({}), QStringList({"1 Канал НТВ", "2 Канал Три", "3 Прочий"}));
    QCOMPARE(shown({"--ntv"}), QStringList({"1 Канал НТВ"}));
    QCOMPARE(shown({"--tri"}), QStringList({"1 Канал Три"}));
    QCOMPARE(shown({"--ntv", "--tri"}), QStringList({"1 Канал НТВ", "2 Канал Три"}));

    // Amos has no saved table: show fails with one error line and prints nothing.
    const Run r = run({"show", "Amos 4.0°W", "--base", base.path()});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY(r.out.isEmpty());
  }

  void errorsAreOneLineAndLeaveNoFile_data() {
    // An empty text column means only the "tevrin-cli: " prefix is checked.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("text");
    // "Hot Bird" alone is no catalogue name, and index 0 is refused as well.
    QTest::newRow("unknown name") << QStringList{"scan", "Hot Bird", "--lang", "rus"} << false << QString();
    QTest::newRow("prompt index") << QStringList{"scan", "0", "--lang", "rus"} << false << QString();
    QTest::newRow("no language") << QStringList{"scan", "5"} << false << kNoLanguageText;
    QTest::newRow("two other codes") << QStringList{"scan", "5", "--lang", "deu,fra"} << false << QString();
    QTest::newRow("unknown option") << QStringList{"scan", "5", "--lang", "rus", "--bogus"} << false
                                    << QString();
    QTest::newRow("closed port") << QStringList{"scan", "5", "--lang", "rus"} << true
                                 << kDownloadErrorText.simplified();
  }
  void errorsAreOneLineAndLeaveNoFile() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, unreachable);
    QFETCH(QString, text);
    test::TempExeDir base;
    QString url;
    // Binds a free local port and closes it, so the tool's connection is refused there.
    if (unreachable) {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      url = QString("http://127.0.0.1:%1").arg(probe.serverPort());
      probe.close();  // nothing listens there any more
    }
    const QString outPath = base.file("out.csv");
    // --out and --save are added to every row to check that a failing run writes neither the
    // export nor a table.
    const Run r = run(arguments + QStringList{"--base", base.path(), "--out", outPath, "--save"}, url);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY(r.errLines[0].startsWith("tevrin-cli: "));
    if (!text.isEmpty()) QCOMPARE(r.errLines[0], "tevrin-cli: " + text);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(outPath));
    QCOMPARE(QDir(base.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(SavedTablePath(kHotBird)));
  }

  // Hot Bird (13) changes, Astra 1G (31) does not, Amos (356) has no page: 404.
  void batchReportsEachSatelliteAndGoesOnAfterAFailure() {
    test::TempExeDir base;
    writeChart(FirstChart(), 31);
    const QString astra = SatelliteName(6), amos = SatelliteName(1);
    // First run saves tables for both satellites.
    Run r = run({"scan", "6", "5", "--lang", "rus", "--base", base.path(), "--compare", "--save"});
    QCOMPARE(r.exitCode, 1);  // no earlier tables: changed, not failed

    writeChart(ChangedChart());
    // Amos is given by name between the indexes; its chart is missing, so its download fails.
    const QStringList arguments{"scan", "6",      amos,        "5",         "--lang",
                                "rus",  "--base", base.path(), "--compare", "--save"};
    // --json prints one object per satellite, one per line.
    r = run(arguments + QStringList{"--json"});
    // One failure makes the whole batch end with status 2, yet the others are still scanned and
    // saved.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines, QStringList());
    QList<QJsonObject> objects;
    for (const QString& line : Lines(r.out)) objects << QJsonDocument::fromJson(line.toUtf8()).object();
    // Objects come in catalogue order (Amos 1, Hot Bird 5, Astra 6), not in the order the
    // satellites were given.
    QCOMPARE(objects.size(), 3);
    QCOMPARE(objects[0]["satellite"].toString(), amos);
    QCOMPARE(objects[0]["status"].toString(), QString("failed"));
    QCOMPARE(objects[0]["result"].toString(), kDownloadErrorText.simplified());
    // A failed satellite has null row counts and no "saved" key.
    QVERIFY(objects[0]["rows"].isNull());
    QVERIFY(!objects[0].contains("saved"));
    QCOMPARE(objects[1]["satellite"].toString(), kHotBird);
    QCOMPARE(objects[1]["position"].toInt(), 13);
    QCOMPARE(objects[1]["rows"].toInt(), 2);
    QCOMPARE(objects[1]["new"].toInt(), 1);
    QCOMPARE(objects[1]["gone"].toInt(), 1);
    QCOMPARE(objects[1]["result"].toString(), QString("ok"));
    // The saved path is given with native separators.
    QCOMPARE(objects[1]["saved"].toString(), QDir::toNativeSeparators(SavedTablePath(kHotBird)));
    QCOMPARE(objects[2]["satellite"].toString(), astra);
    QCOMPARE(objects[2]["new"].toInt(), 0);
    QCOMPARE(objects[2]["gone"].toInt(), 0);
    // Astra's chart did not change: nothing new or gone, and it is saved again.
    QVERIFY(objects[2].contains("saved"));

    // Both good satellites were saved: the changed page replaced the first table.
    std::vector<SavedRecord> records;
    QVERIFY(ReadSavedTable(SavedTablePath(kHotBird), records));
    QCOMPARE(int(records.size()), 2);
    QCOMPARE(records[1].channelName, QString("Россия 1"));
    QVERIFY(!QFile::exists(SavedTablePath(amos)));

    // The same run as a table: the changed page is now saved, so Hot Bird is unchanged.
    r = run(arguments);
    // Status 2 again, from Amos alone.
    QCOMPARE(r.exitCode, 2);
    // Columns are right-aligned under their captions; the failed row shows dashes and its error as
    // the result.
    QCOMPARE(Lines(r.out),
             QStringList({"Спутник          Позиция  Строк  Новых  Ушло  Итог",
                          "Amos 4.0°W           356      -      -     -  " + kDownloadErrorText.simplified(),
                          "Hot Bird 13.0°E       13      2      0     0  ok",
                          "Astra 1G 31.5°E       31      2      0     0  ok"}));
    // No scratch file of any download is left beside the tables: the history
    // of the first run's save and the data folder's lock are all.
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"Base", "changes.jsonl", "tevrin.lock"}));
  }

  void allListsTheCatalogueInOrderWhateverTheJobs() {
    QTemporaryDir site;
    // WriteSite returns an empty string when it wrote the site.
    QCOMPARE(gencharts::WriteSite(site.path(), 0), QString());
    QFile::remove(site.filePath("charts/39.html"));  // one failure in the middle
    ChartServer server(site.path());
    server.setLogging(false);
    QVERIFY(server.listen());
    test::TempExeDir base;
    const QString outDir = base.file("export");

    QByteArray first;
    // The same batch with one job and with seven must print the same bytes, so the output order
    // does not follow download order.
    for (const QString jobs : {"1", "7"}) {
      const Run r = run({"scan", "--all", "--lang", "rus,ukr", "--jobs", jobs, "--base", base.path(),
                         "--json", "--out", outDir},
                        server.baseUrl());
      // Status 2 from the one missing chart at position 39.
      QCOMPARE(r.exitCode, 2);
      if (first.isEmpty()) first = r.out;
      else QCOMPARE(r.out, first);  // byte for byte, however the downloads interleave
    }
    const QStringList lines = Lines(first);
    QCOMPARE(lines.size(), 18);
    // Line i - 1 belongs to satellite index i, in catalogue order.
    for (int i = 1; i < kSatelliteCount; ++i) {
      const QJsonObject object = QJsonDocument::fromJson(lines[i - 1].toUtf8()).object();
      QCOMPARE(object["satellite"].toString(), SatelliteName(i));
      QCOMPARE(object["status"].toString(), QString(ChartPosition(i) == 39 ? "failed" : "ok"));
      // Each scanned satellite has its export, row for row.
      QFile csv(QDir(outDir).filePath(SatelliteName(i) + ".csv"));
      QCOMPARE(csv.exists(), ChartPosition(i) != 39);
      // Each CRLF ends one exported row, so their count must equal the reported row count.
      if (csv.open(QIODevice::ReadOnly)) QCOMPARE(csv.readAll().count("\r\n"), object["rows"].toInt());
    }
  }

  // Charts with names the saved record cannot hold, scanned twice unchanged:
  // the second run finds nothing new or gone and says so with exit status 0.
  void unchangedChartsWithAnyNamesCompareUnchanged() {
    QTemporaryDir site;
    QCOMPARE(gencharts::WriteSite(site.path(), 0), QString());
    // Worked case: with rus,tur all five channels are kept (gre rus, tur, rus ara, tur, rus), so
    // Hot Bird reports 5 rows below. The 190-character system and the 120-character name are
    // longer texts than a saved record holds.
    const QByteArray wide = Page(
        Transponder("11766 L", "DVB-S2") + Channel("Ελληνική TV", "TV", "FTA", "gre rus") +
        Channel("TRT Türk ş ğ ı İ", "TV", "Conax", "tur") + Channel("قناة الجزيرة", "TV", "FTA", "rus ara") +
        Transponder("12034 R", QString(190, u'x')) + Channel("Télé Zürich Ñandú 😀", "TV", "FTA", "tur") +
        Channel(QString(110, u'Ж') + "0123456789", "TV", "FTA", "rus"));
    // The same page serves both Hot Bird (13) and Astra (31); every other chart is the generated
    // one.
    for (const int position : {13, 31}) {
      QFile f(site.filePath(QString("charts/%1.html").arg(position)));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(wide);
    }
    ChartServer server(site.path());
    server.setLogging(false);
    QVERIFY(server.listen());
    test::TempExeDir base;
    const QStringList all{"scan", "--all", "--lang", "rus,tur", "--base", base.path(), "--compare", "--save"};

    Run r = run(all, server.baseUrl());
    QCOMPARE(r.exitCode, 1);  // no earlier tables
    r = run(all, server.baseUrl());
    QCOMPARE(r.errLines, QStringList());
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = Lines(r.out);
    // One caption line and eighteen satellite lines.
    QCOMPARE(lines.size(), 19);
    for (const QString& line : lines.mid(1))
      QVERIFY2(line.simplified().endsWith(" 0 0 ok"), qPrintable(line));
    // Hot Bird is the fifth satellite, so it sits at index 5 after the caption.
    QCOMPARE(lines[5].simplified(), kHotBird + " 13 5 0 0 ok");

    // A single scan compares with the table the batch saved, with the same languages.
    r = run({"scan", "5", "--lang", "rus,tur", "--base", base.path(), "--compare", "--save"},
            server.baseUrl());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Lines(r.out).last(), QString("Изменений не обнаружено."));

    // show prints from the saved data, so full names must come back whole.
    r = run({"show", "5", "--base", base.path()});
    QCOMPARE(r.exitCode, 0);
    const QString shown = QString::fromUtf8(r.out);
    for (const QString& name : {QString("Ελληνική TV"), QString("TRT Türk ş ğ ı İ"), QString("قناة الجزيرة"),
                                QString("Télé Zürich Ñandú 😀"), QString(110, u'Ж') + "0123456789"})
      QVERIFY2(shown.contains("\t" + name + "\t"), qPrintable(name));
    // The transponder column joins the frequency and the long system with a dot.
    QVERIFY(shown.contains("\t12034 R." + QString(190, u'x') + "\t"));
  }

  // Each row is a combination the tool refuses before doing any work.
  void batchOptionsAreChecked_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("jobs zero") << QStringList{"scan", "--all", "--lang", "rus", "--jobs", "0"};
    QTest::newRow("jobs word") << QStringList{"scan", "--all", "--lang", "rus", "--jobs", "four"};
    QTest::newRow("all and a satellite") << QStringList{"scan", "--all", "5", "--lang", "rus"};
    QTest::newRow("csv of many") << QStringList{"scan", "5", "6", "--lang", "rus", "--csv"};
    QTest::newRow("jobs for show") << QStringList{"show", "5", "--jobs", "2"};
    QTest::newRow("nothing to scan") << QStringList{"scan", "--lang", "rus"};
  }
  void batchOptionsAreChecked() {
    QFETCH(QStringList, arguments);
    test::TempExeDir base;
    const Run r = run(arguments + QStringList{"--base", base.path()});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errLines.size(), 1);
    QVERIFY(r.out.isEmpty());
  }

  void fileSizeLimitGivesItsMessageNotASignal() {
    test::TempExeDir base;
    // An earlier Hot Bird table that the failing save must leave as it was.
    QVERIFY(QDir(base.path()).mkpath("Base"));
    const QByteArray previous(476, 'p');
    QFile saved(SavedTablePath(kHotBird));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    QCOMPARE(saved.write(previous), previous.size());
    saved.close();
    // The child starts with the signal's default action, as from a shell, and a limit below the page.
    const Run r = run({"scan", "5", "--lang", "rus", "--base", base.path(), "--save"}, QString(), [] {
      // With the default action a write past the limit would kill the child, leaving exitCode at
      // -1.
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      // Only the soft limit is lowered, to 200 bytes, below the chart's size; the hard limit
      // stays.
      limit.rlim_cur = 200;
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    QCOMPARE(r.exitCode, 2);  // -1 if the process died of the signal
    // Which step, which file and why, in the tool's language.
    QCOMPARE(r.errLines.size(), 1);
    // The message names the scratch file, "cache-" with a varying part and ".txt", inside the data
    // folder.
    QVERIFY2(r.errLines[0].startsWith("tevrin-cli: Не удалось записать загружаемую карту в " + base.path() +
                                      "/cache-") &&
                 r.errLines[0].endsWith(".txt: файл слишком большой."),
             qPrintable(r.errLines[0]));
    // The scratch file is gone and the earlier table is the only file in Base, unchanged below.
    QCOMPARE(QDir(base.path()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no scratch file
    QCOMPARE(QDir(base.file("Base")).entryList(QDir::Files | QDir::Hidden), QStringList{kHotBird + ".rec"});
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), previous);
  }

  // Stopped in the middle of a batch: Hot Bird (first in catalogue order) is
  // saved, Astra 1G is still downloading. The status is the shell's, no
  // scratch or temporary file is left, Hot Bird's table is whole and Astra's
  // earlier table untouched. A closed output stops the run at its first line.
  void stopSignalsEndTheBatchCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("closed output (SIGPIPE)") << SIGPIPE;
  }
  void stopSignalsEndTheBatchCleanly() {
    QFETCH(int, signal);
    // Hot Bird's chart at once, every other chart crawls.
    test::DrippingSite site(test::Transponder("11804 V", "DVB-S").toUtf8());
    site.setPage("/charts?position=13", FirstChart());
    QVERIFY(site.listen());
    test::TempExeDir base;
    const QString astra = SatelliteName(6);
    QVERIFY(QDir(base.path()).mkpath("Base"));
    // Astra's earlier table, whose bytes must be identical after the stop.
    const QByteArray astraBefore(3 * 476, 'a');
    test::WriteBytes(SavedTablePath(astra), astraBefore);

    QProcess process;
    // For SIGPIPE no signal is sent: the tool's first write to standard output meets a pipe with
    // no reader.
    if (signal == SIGPIPE)
      process.setChildProcessModifier([] {  // an output pipe whose reader has gone
        int fds[2];
        // _exit leaves the child at once, without running the parent's exit handlers.
        if (::pipe(fds) != 0) ::_exit(99);
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
      });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRIN_CHART_URL", site.url());
    process.setProcessEnvironment(env);
    process.start(kCli, {"scan", "5", "6", "--lang", "rus", "--save", "--json", "--base", base.path()});
    QVERIFY(process.waitForStarted(10000));
    // The signal is sent only once Hot Bird's line is out, Astra's download has begun and the
    // batch folder exists, so the stop lands mid-batch.
    if (signal != SIGPIPE) {
      // Hot Bird's line is out (it was saved before), and Astra's chart is coming.
      QVERIFY(QTest::qWaitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; },
                              60000));
      const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
      QCOMPARE(line["satellite"].toString(), kHotBird);
      QVERIFY(QTest::qWaitFor([&] { return site.drippedBytes() > 0; }, 60000));
      QVERIFY(process.state() == QProcess::Running);
      // A folder named "tevrin-batch-" holds the batch's downloads while they run; the tree check
      // below shows it is removed.
      QVERIFY(!Tree(base.path()).filter("tevrin-batch-").isEmpty());
      ::kill(pid_t(process.processId()), signal);
    }
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    // The tool ends itself normally with 128 plus the signal number, as a shell reports a death by
    // signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QCOMPARE(process.readAllStandardError(), QByteArray());  // a stop is no error

    // Hot Bird's table and the companion that keeps its full texts, both whole.
    QStringList expected{"Base", "Base/" + astra + ".rec", "Base/" + kHotBird + ".rec",
                         "Base/" + kHotBird + ".rec.json", "tevrin.lock"};
    // Sorted to match the order Tree returns.
    expected.sort();
    QCOMPARE(Tree(base.path()), expected);
    QCOMPARE(test::ReadBytes(SavedTablePath(astra)), astraBefore);
    std::vector<SavedRecord> records;
    QVERIFY(ReadSavedTable(SavedTablePath(kHotBird), records));
    QCOMPARE(int(records.size()), 2);
    // Two records of 476 bytes each.
    QCOMPARE(QFileInfo(SavedTablePath(kHotBird)).size(), 2 * 476);
  }

  // What a killed run left goes at the next start once it is a minute old;
  // a fresh one, or one a live writer holds, stays.
  void aKilledRunsLeftoversGoAtTheNextStart() {
    test::TempExeDir base;
    QVERIFY(QDir(base.path()).mkpath("Base"));
    // Two batch folders: the first is aged below, the second stays fresh.
    QVERIFY(QDir(base.path()).mkpath("tevrin-batch-a1B2c3"));
    QVERIFY(QDir(base.path()).mkpath("tevrin-batch-fresh1"));
    const QStringList stale = {"tevrin-batch-a1B2c3/356.html", "tevrin-batch-a1B2c3/13.html.tmp-Qw3rTy",
                               "cache.txt.tmp-Zx9Cv8", "Base/" + kHotBird + ".rec.tmp-As4dFg",
                               "exsport.csv.tmp-aaaaaa"};
    // Kept even though old: the locked temporary file, "notes.tmp-toolong" with a seven-character
    // suffix where each removed one has six, and "Base/S.rec", which is no temporary file.
    const QStringList kept = {"tevrin-batch-fresh1/13.html", "MyIni.ini.tmp-Fresh1", "Base/S.rec.tmp-Held00",
                              "notes.tmp-toolong", "Base/S.rec"};
    for (const QString& name : stale + kept) test::WriteBytes(base.file(name), "x");
    for (const QString& name : stale) MakeOld(base.file(name));
    MakeOld(base.file("tevrin-batch-a1B2c3"));
    MakeOld(base.file("Base/S.rec.tmp-Held00"));
    MakeOld(base.file("notes.tmp-toolong"));
    MakeOld(base.file("Base/S.rec"));
    // A live write holds its temporary file locked, however old it is.
    const int held = ::open(QFile::encodeName(base.file("Base/S.rec.tmp-Held00")).constData(), O_RDONLY);
    // An exclusive flock on the open descriptor, held until the run ends.
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);

    // A plain scan with no --save is enough to run the cleanup at start.
    const Run r = run({"scan", "5", "--lang", "rus", "--base", base.path()});
    ::close(held);
    QCOMPARE(r.exitCode, 0);
    // The aged batch folder goes with its files; the fresh one stays as a directory entry.
    QStringList expected = kept + QStringList{"Base", "tevrin-batch-fresh1"};
    expected.sort();
    QCOMPARE(Tree(base.path()), expected);
  }

  void helpIsBilingual() {
    const Run r = run({"--help"});
    QCOMPARE(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.out);
    QVERIFY(text.contains("Команды / Commands"));
    QVERIFY(text.contains("--no-overwrite"));
    // Each JSON field name must appear as a whole word in the help.
    for (const char* field : {"satellite", "position", "rows", "new", "gone", "status", "result", "saved"})
      QVERIFY2(text.contains(QRegularExpression(QString("\\b%1\\b").arg(field))), field);
  }
};

// No GUI, but the chart server and QProcess need the event loop this main provides.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
