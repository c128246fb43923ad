/*
 * Runs the main window's satellite scan end to end against a local chart server. initTestCase
 * writes three chart pages into a temporary site and points TEVRIN_CHART_URL and TEVRIN_SITE_URL
 * at the server. Most tests build a Window fixture, pick a combo entry and click the scan button,
 * then read the table, the controls, the recorded message boxes and the files left in the fake
 * executable directory. Tests that swap in a FaultServer or a closed port set TEVRIN_CHART_URL
 * back to the chart server at their end, so that later tests reach the good pages again.
 */
#include "app/gui/mainform.h"
#include "base/errors.h"
#include "cli/chartserver/chartserver.h"
#include "scan/catalogue.h"
#include "scan/download.h"
#include "scan/gui/bindstatuscallback.h"
#include "scan/gui/formloadurl.h"
#include "scan/scandriver.h"
#include "support/faultserver.h"
#include "support/maincontrols.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/channeltable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace tevrin;
using tevrin::test::Controls;

namespace {

using test::Channel;
using test::Page;
using test::Transponder;

// Records the message boxes together with the window's state at the moment a box appears.
class StateRecordingMessages final : public test::RecordingMessages {
 public:
  // Must be set before any error box is recorded, because error() reads it without a check; Window
  // sets it in its constructor.
  TMainF* window = nullptr;
  // Starts as the opposite of what the failure test expects, so that test passes only if error()
  // really ran and took the snapshot.
  bool mainEnabledAtError = false;
  // Starts true for the same reason: the failure test expects false, which only the override can
  // write.
  bool progressVisibleAtError = true;
  // Reads the window's state before handing the text to the base recorder, so the snapshot is
  // taken at the moment the box appears.
  void error(const QString& t) override {
    mainEnabledAtError = window->isEnabled();
    progressVisibleAtError = window->formLoadURL()->isVisible();
    test::RecordingMessages::error(t);
  }
};

}  // namespace

class TstGuiScan : public QObject {
  Q_OBJECT

  QTemporaryDir site_;
  // Created once in initTestCase and kept for the whole run; promptItemFetchesNothing connects to
  // its requestServed signal and so must disconnect again.
  std::unique_ptr<ChartServer> server_;
  // Reset to zero by init before each test and raised by each Window's terminate hook, so every
  // test counts only its own requests.
  int terminateRequests_ = 0;

  // Names the page after the position number, e.g. 13 gives charts/13.html. A failing QVERIFY here
  // returns only from this helper.
  void writeChart(int position, const QByteArray& page) {
    QFile f(site_.filePath(QString("charts/%1.html").arg(position)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(page);
  }

  // Member order matters: home is built before main, so it exists while the window is set up and
  // still exists when main is destroyed, because members are destroyed in reverse order.
  struct Window {
    test::TempExeDir home;
    StateRecordingMessages boxes;
    TMainF main;
    TFormLoadURL progress{&main};
    int bannerClicks = 0;
    // terminateRequests may be null; the hook then does nothing instead of counting.
    explicit Window(int* terminateRequests = nullptr) {
      boxes.window = &main;
      main.setFormLoadURL(&progress);
      // A zero pause keeps scans fast; scanFillsSortedNumberedRows puts the real pause back once.
      main.setProgressPauseMs(0);
      main.setTerminate([terminateRequests] {
        if (terminateRequests) ++*terminateRequests;
      });
      // The banner has tests of its own; here only its click counts.
      QObject::disconnect(Controls(main).Button1, nullptr, &main, nullptr);
      // After the window's own slots are removed from Button1, a click on it only raises
      // bannerClicks, which the tests use to count the scans that reached the banner.
      QObject::connect(Controls(main).Button1, &QPushButton::clicked, [this] { ++bannerClicks; });
    }
    // The tests read results as soon as click() returns, so each scan is expected to have finished
    // within the click.
    void scan(int satellite) {
      Controls(main).CmbBoxURL->setCurrentIndex(satellite);
      Controls(main).BitBtnGo->click();
    }
    // Returns one column's text for every row, in table order.
    QStringList column(int sub) const {
      QStringList out;
      for (const ChannelRow& r : main.table().rows()) out << r.subItem(sub);
      return out;
    }
  };

 private slots:
  // Positions 13, 356 and 5 are the pages behind combo entries 5, 1 and 3, as the tests' own
  // comments name them.
  void initTestCase() {
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    writeChart(13, Page(Transponder("11804 V", "DVB-S2") + Channel("Первый канал", "TV", "FTA", "rus") +
                        Channel("BBC", "TV", "FTA", "eng") + Channel("Радио Мир", "R", "FTA", "rus") +
                        Transponder("10719 H", "DVB-S") + Channel("НТВ Мир", "TV", "Viaccess", "rus eng") +
                        Channel("Євроспорт", "TV", "FTA", "ukr")));
    // A page with no channel table, for pageWithoutRows.
    writeChart(356, Page("<p>no table today</p>"));
    writeChart(5, Page(Transponder("12000 V", "DVB-S") + Channel("Другой", "TV", "FTA", "rus")));
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
    qputenv("TEVRIN_SITE_URL", server_->baseUrl().toUtf8());
  }

  // Runs before each test slot.
  void init() { terminateRequests_ = 0; }

  void scanFillsSortedNumberedRows() {
    Window w(&terminateRequests_);
    // Status text before any scan: nothing loaded yet.
    QCOMPARE(w.progress.statusText(), QString("Загрузка страницы: 0 Kb -/-"));
    w.main.setProgressPauseMs(TBindStatusCallback::kStopPauseMs);  // once as the user sees it
    w.scan(5 /* Hot Bird 13.0°E */);
    QCOMPARE(Controls(w.main).GroupBoxTabl->title(), QString("Hot Bird 13.0°E"));
    QVERIFY(w.boxes.boxes.isEmpty());
    // Sorted by transponder, numbered 1..N; radio, English and Ukrainian rows left out.
    QCOMPARE(w.column(kSubTransponder), QStringList({"10719 H.DVB-S", "11804 V.DVB-S2"}));
    QCOMPARE(w.column(kSubName), QStringList({"НТВ Мир", "Первый канал"}));
    QCOMPARE(w.column(kSubNumber), QStringList({"1", "2"}));
    QCOMPARE(w.column(kSubAudio), QStringList({"rus eng", "rus"}));
    QCOMPARE(w.column(kSubVideo), QStringList({"MPEG-2", "MPEG-2"}));
    QCOMPARE(w.column(kSubNote), QStringList({"", ""}));
  }

  // Disabled while it scans, the button loses the focus; a keyboard user
  // finds it there again afterwards, and the table named after the satellite.
  void aScanGivesTheFocusBackToTheScanButton() {
    Window w(&terminateRequests_);
    w.main.show();
    QApplication::setActiveWindow(&w.main);
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    Controls(w.main).CmbBoxURL->setCurrentIndex(5);
    Controls(w.main).BitBtnGo->setFocus();
    // Space on the focused button presses it the way a keyboard user would.
    QTest::keyClick(Controls(w.main).BitBtnGo, Qt::Key_Space);
    QCOMPARE(w.main.table().count(), 2);
    // The window's focus: the progress window took the activation with it.
    QCOMPARE(w.main.focusWidget(), Controls(w.main).BitBtnGo);
    QCOMPARE(Controls(w.main).ListViewNew->accessibleName(), QString("Каналы: Hot Bird 13.0°E"));
  }

  // Ticking Ukrainian adds Євроспорт: three rows, the two on 10719 H first. FTA is shown as "идет
  // открыто", while Viaccess stays as written.
  void scanStates() {
    Window w(&terminateRequests_);
    Controls(w.main).CheckBoxUkr->setChecked(true);
    w.scan(5);
    QCOMPARE(w.column(kSubName), QStringList({"НТВ Мир", "Євроспорт", "Первый канал"}));
    QCOMPARE(w.column(kSubNumber), QStringList({"1", "2", "3"}));
    QCOMPARE(w.column(kSubCoding), QStringList({"Viaccess", "идет открыто", "идет открыто"}));
    QCOMPARE(w.main.table().row(0).image(kSubCoding), int(kImagePaid));
    QCOMPARE(w.main.table().row(1).image(kSubCoding), int(kImageFree));
    QCOMPARE(w.main.table().row(1).image(kSubName), int(kImageTv));
    QVERIFY(Controls(w.main).BitBtnExp->isEnabled());
    QVERIFY(Controls(w.main).BitBtnSave->isEnabled());
    QVERIFY(Controls(w.main).BitBtnGo->isEnabled());
    QVERIFY(w.main.isEnabled());
    QVERIFY(!w.progress.isVisible());
    // After the scan the bar is back at 0 and the status text reports one page out of one.
    QCOMPARE(Controls(w.main).ProgressBarReadCash->value(), 0);
    QVERIFY(w.progress.statusText().startsWith("Загрузка страницы: "));
    QVERIFY(w.progress.statusText().endsWith(" Kb 1/1"));
    QCOMPARE(QDir(w.home.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    // One banner click per scan that reaches the download; the second scan makes it 2.
    QCOMPARE(w.bannerClicks, 1);
    QCOMPARE(terminateRequests_, 0);

    // A second scan starts from an empty table, numbered from 1 again.
    Controls(w.main).CheckBoxUkr->setChecked(false);
    w.scan(3 /* Astra 4A, position 5 */);
    QCOMPARE(w.column(kSubName), QStringList({"Другой"}));
    QCOMPARE(w.column(kSubNumber), QStringList({"1"}));
    QCOMPARE(w.bannerClicks, 2);
  }

  // Entry 0 is the prompt. The row seeded beforehand shows that the table is left untouched, and
  // the server counter shows that nothing was requested.
  void promptItemFetchesNothing() {
    Window w(&terminateRequests_);
    w.main.table().appendRow(ChannelRow{"", {"1", "a", "b"}, {}});
    int requests = 0;
    connect(server_.get(), &ChartServer::requestServed, this, [&] { ++requests; });
    w.scan(0);
    QCOMPARE(Controls(w.main).GroupBoxTabl->title(), QString("Выберите спутник"));
    QCOMPARE(w.bannerClicks, 1);  // the banner click comes before the look-up
    QCOMPARE(requests, 0);
    QCOMPARE(w.main.table().count(), 1);
    QVERIFY(Controls(w.main).BitBtnGo->isEnabled());
    QVERIFY(!Controls(w.main).BitBtnExp->isEnabled());
    // The connection must go, because server_ outlives this test and the lambda refers to the
    // local requests.
    disconnect(server_.get(), nullptr, this, nullptr);
  }

  // With Russian unticked, no language is chosen at all. The caption still follows the satellite,
  // but the scan stops before the banner and the table.
  void noLanguageRefusesTheScan() {
    Window w(&terminateRequests_);
    Controls(w.main).CheckBoxRus->setChecked(false);
    Controls(w.main).CmbBoxURL->setCurrentIndex(5);
    w.main.table().appendRow(ChannelRow{"", {"1", "a", "b"}, {}});
    Controls(w.main).BitBtnGo->click();
    QCOMPARE(Controls(w.main).GroupBoxTabl->title(), QString("Hot Bird 13.0°E"));
    QCOMPARE(w.boxes.texts("warning"), QStringList({"Не выбран ни один из языков."}));
    QCOMPARE(w.main.table().count(), 1);
    QVERIFY(Controls(w.main).BitBtnGo->isEnabled());
    QCOMPARE(w.bannerClicks, 0);
  }

  // Position 356 serves a page without a table. Export stays enabled, while Save has nothing to
  // save.
  void pageWithoutRows() {
    Window w(&terminateRequests_);
    w.scan(1 /* Amos, position 356 */);
    QCOMPARE(w.main.table().count(), 0);
    QCOMPARE(Controls(w.main).ProgressBarReadCash->value(), 0);
    // Still, not the busy look of a bar whose maximum is its minimum.
    QVERIFY(Controls(w.main).ProgressBarReadCash->maximum() >
            Controls(w.main).ProgressBarReadCash->minimum());
    QVERIFY(Controls(w.main).BitBtnExp->isEnabled());
    QVERIFY(!Controls(w.main).BitBtnSave->isEnabled());
    QVERIFY(w.boxes.boxes.isEmpty());
  }

  // A zero-delay timer fires inside the scan, which asserts scanning(). This proves that the scan
  // runs the event loop while user events arrive.
  void tableEditsWaitForTheScan() {
    Window w(&terminateRequests_);
    // Delivered while the page downloads or parses: refused, the scan's rows stay.
    bool delivered = false;
    QTimer::singleShot(0, &w.main, [&] {
      QVERIFY(w.main.scanning());
      Controls(w.main).CheckBoxFilterON->setChecked(true);
      emit Controls(w.main).ListViewNew->horizontalHeader()->sectionClicked(2);
      emit Controls(w.main).BitBtnExp->clicked();
      Controls(w.main).CmbBoxURL->setCurrentIndex(2);  // the user picks another satellite
      emit Controls(w.main).CmbBoxURL->activated(2);
      delivered = true;
    });
    w.scan(5);
    QVERIFY(delivered);
    QCOMPARE(w.column(kSubName), QStringList({"НТВ Мир", "Первый канал"}));
    QVERIFY(!QFile::exists(w.home.file("exsport.csv")));
    // The refused box went back: its handler never saw the tick.
    QVERIFY(!Controls(w.main).CheckBoxFilterON->isChecked());
    QVERIFY(!Controls(w.main).CheckBoxNTV->isEnabled());
    // The refused satellite does not stay shown: the box shows the scanned one.
    QCOMPARE(Controls(w.main).CmbBoxURL->currentIndex(), 5);
    // After the scan the same events run.
    Controls(w.main).CheckBoxFilterON->setChecked(true);
    QVERIFY(Controls(w.main).CheckBoxNTV->isEnabled());
    // No table was ever saved for Hot Bird, so the filtered stored view is empty.
    QCOMPARE(w.main.table().count(), 0);  // the stored view, filtered, of a satellite never saved
  }

  // Negative rows are not FaultServer modes: -1 aims at a closed port, and -2 runs an Ok server
  // whose body is split into as many chunks as it has bytes.
  void failedDownloadsEndTheTool_data() {
    QTest::addColumn<int>("mode");
    using M = test::FaultServer::Mode;
    QTest::newRow("404") << int(M::NotFound);
    QTest::newRow("500") << int(M::ServerError);
    QTest::newRow("redirect loop") << int(M::RedirectLoop);
    QTest::newRow("short body") << int(M::ShortBody);
    QTest::newRow("reset mid-body") << int(M::ResetMidBody);
    QTest::newRow("stall") << int(M::Stall);
    QTest::newRow("oversized") << int(M::Oversized);
    QTest::newRow("refused") << -1;
    QTest::newRow("drip") << -2;  // one byte every 10 ms
    QTest::newRow("endless") << int(M::Endless);
  }
  void failedDownloadsEndTheTool() {
    QFETCH(int, mode);
    // Negative modes run the server in Ok mode.
    test::FaultServer fault(mode < 0 ? test::FaultServer::Mode::Ok : test::FaultServer::Mode(mode));
    fault.setBodySize(200000);
    if (mode == -2) fault.setChunks(200000);
    QVERIFY(fault.listen());
    // Both negative rows take the closed port; the others take the fault server's own port.
    const QString base = mode < 0 ? QString("http://127.0.0.1:%1").arg(test::FaultServer::ClosedPort())
                                  : QString("http://127.0.0.1:%1").arg(fault.port());
    qputenv("TEVRIN_CHART_URL", base.toUtf8());
    // The limits are tight enough for every fault to end the download quickly: the 100000-byte cap
    // is below the 200000-byte body that Oversized and Endless send.
    ScanContext tight;
    tight.download.stallTimeoutMs = 500;
    tight.download.maxBodyBytes = 100000;
    tight.download.lowSpeedWindowMs = 300;
    {
      Window w(&terminateRequests_);
      w.main.setScanContext(tight);
      QVERIFY(QDir(w.home.path()).mkpath("Base"));
      // A saved table of 476 bytes that must come through the failed scan byte for byte.
      QVERIFY(test::WriteAll(w.home.file("Base/Hot Bird 13.0°E.rec"), QByteArray(476, 'p')));
      w.main.show();
      w.scan(5);
      // Exactly one box, shown while the main window was enabled and the progress window was
      // hidden; then one terminate request follows.
      QCOMPARE(w.boxes.texts("error"), QStringList({kDownloadErrorText}));
      QVERIFY(w.boxes.mainEnabledAtError);
      QVERIFY(!w.boxes.progressVisibleAtError);
      QCOMPARE(terminateRequests_, 1);
      QVERIFY(!w.main.isVisible());  // the normal close came first
      QCOMPARE(QDir(w.home.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());
      QCOMPARE(QDir(w.home.path()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no temporary
      QCOMPARE(test::ReadAll(w.home.file("Base/Hot Bird 13.0°E.rec")), QByteArray(476, 'p'));
      QVERIFY(!Controls(w.main).BitBtnExp->isEnabled());
    }
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
  }

  // The file-size limit of 0 holds only within the block, so only the first scan meets it.
  void aScratchFileThatCannotBeWrittenIsAnErrorNotTheEnd() {
    Window w(&terminateRequests_);
    {
      test::FileSizeLimit full(0);  // the scratch file cannot take a byte
      w.scan(5);
    }
    // This failure goes out as an application error, with a message naming the cache file, and not
    // as the download error; no terminate request follows.
    const QStringList shown = w.boxes.texts("applicationError");
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith("Не удалось записать загружаемую карту в " + w.home.path() + "/cache-") &&
                 shown[0].endsWith(".txt: файл слишком большой."),
             qPrintable(shown[0]));
    QVERIFY(w.boxes.texts("error").isEmpty());
    QCOMPARE(terminateRequests_, 0);
    QVERIFY(w.main.isEnabled());
    QVERIFY(Controls(w.main).BitBtnGo->isEnabled());
    QVERIFY(!w.main.formLoadURL()->isVisible());
    // Nothing is left in home, not even the scratch file that could not be written.
    QCOMPARE(QDir(w.home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // The tool carries on: the next scan, with room again, works.
    w.scan(5);
    QCOMPARE(w.main.table().count(), 2);
  }

  // Closing the window mid-download abandons the scan: no message, no
  // terminate request, no scratch file, and a next scan runs normally.
  void closeDuringTheDownloadEndsTheScanQuietly() {
    // A stalling server with a 600000 ms stall timeout: only closing the window ends this
    // download.
    test::FaultServer fault(test::FaultServer::Mode::Stall);
    fault.setBodySize(200000);
    QVERIFY(fault.listen());
    qputenv("TEVRIN_CHART_URL", QString("http://127.0.0.1:%1").arg(fault.port()).toUtf8());
    ScanContext patient;
    patient.download.stallTimeoutMs = 600000;  // only the close can end this download
    {
      Window w(&terminateRequests_);
      w.main.setScanContext(patient);
      w.main.show();
      bool progressShownAtClose = false;
      QTimer closer;
      closer.setInterval(20);
      // Polls every 20 ms until the progress window is shown, then closes the main window once.
      QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!w.progress.isVisible()) return;
        progressShownAtClose = true;
        closer.stop();
        w.main.close();
      });
      closer.start();
      w.scan(5);
      QVERIFY(progressShownAtClose);
      QVERIFY(w.boxes.boxes.isEmpty());
      QCOMPARE(terminateRequests_, 0);
      QVERIFY(!w.progress.isVisible());
      QCOMPARE(QDir(w.home.path()).entryList({"cache*"}, QDir::AllEntries | QDir::Hidden), QStringList());
      QCOMPARE(QDir(w.home.path()).entryList(QDir::Files), QStringList());
    }
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
    // A fresh Window on the good server shows that a new scan still works normally.
    Window again(&terminateRequests_);
    again.scan(5);
    QCOMPARE(again.main.table().count(), 2);
    QVERIFY(again.boxes.boxes.isEmpty());
  }

  // Split on CR, the text gives four lines, the second of them empty; the message box test
  // measures the third.
  void downloadErrorTextIsExact() {
    QCOMPARE(kDownloadErrorText, QString(24, ' ') + "Невозможно загрузить страницу.\r\r" + QString(2, ' ') +
                                     "Возможно не установлено соединение с Internet или сайт недоступен.\r" +
                                     QString(12, ' ') +
                                     "(проверьте настройки соединения в Internet Explorer)");
  }
};

QTEST_MAIN(TstGuiScan)
#include "tst_gui_scan.moc"
