// The real tevrin window on real desktops, started and stopped by this suite:
// an Xvfb server with the openbox window manager (on a free display), and
// KDE's compositor KWin on a virtual output, where the window runs natively on
// Wayland. The window is found, measured, maximised and closed from outside,
// as a user and the window manager would: with the standard X tools, and
// with KWin's scripting over D-Bus. The cases that take a "desktop" column run
// on both; the others on X11.
#include "cli/chartserver/chartserver.h"
#include "desktop/desktops.h"
#include "support/faultserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using tevrin::test::Desktop;
using tevrin::test::DesktopWindow;

constexpr char kTitle[] = "Tevrin  v1.04b";
const QSize kScreen = Desktop::screen();
const QSize kOuterMinimum(587, 347);

// A busy loop on every core while it lives.
class CpuLoad {
 public:
  CpuLoad() {
    for (unsigned i = 0; i < std::max(1U, std::thread::hardware_concurrency()); ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// One pixel (0xRRGGBB) of an X window as `xwd` writes it: a big-endian
// header, the colour map, then 32-bit pixels in the server's byte order (a
// true-colour Xvfb screen). Nothing when the dump is not that.
std::optional<quint32> XwdPixel(const QByteArray& xwd, quint32 x, quint32 y) {
  auto field = [&](int i) { return qFromBigEndian<quint32>(xwd.constData() + 4 * i); };
  if (xwd.size() < 100) return std::nullopt;
  const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
  if (bitsPerPixel != 32 || x >= width || y >= height ||
      xwd.size() < start + qsizetype(bytesPerLine) * height)
    return std::nullopt;
  const char* p = xwd.constData() + start + qsizetype(y) * bytesPerLine + 4 * qsizetype(x);
  return (byteOrder ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p)) & 0xffffffU;
}

// A chart row, dripped a few bytes at a time: the download is still running
// whenever the test acts.
constexpr char kSlowChartRow[] =
    "<tr><td>1</td><td>T: 11804 V<br>DVB-S</td><td>x</td><td>x</td><td>x</td></tr>\n";

void ServeTheBanner(tevrin::test::DrippingSite& site) {
  site.setPage("/reklama.html", "<html><body><p>Tevrin</p></body></html>");
}

QString Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class TstDesktop : public QObject {
  Q_OBJECT

  std::unique_ptr<tevrin::test::OpenboxDesktop> openbox_;
  std::unique_ptr<tevrin::test::KWinDesktop> kwin_;
  QTemporaryDir home_;  // a copy of the executable: MyIni.ini and cache.txt are kept beside it
  QString exe_;

  QString x(const QString& program, const QStringList& args) const { return openbox_->x(program, args); }

  struct Geometry {
    QRect client;    // on the screen
    QMargins frame;  // the window manager's frame around it
    QRect outer() const { return client.marginsAdded(frame); }
  };

  Geometry geometryOf(const QString& id) const {
    const DesktopWindow w = openbox_->geometryOf(id);
    return {w.client, QMargins(w.client.left() - w.outer.left(), w.client.top() - w.outer.top(),
                               w.outer.right() - w.client.right(), w.outer.bottom() - w.client.bottom())};
  }

  struct Listed {
    QString id, title;
    qint64 pid = 0;
  };
  // The top-level windows that the window manager lists ("wmctrl -lp").
  QList<Listed> listed() const {
    static const QRegularExpression line(QStringLiteral("^(0x[0-9a-f]+)\\s+-?\\d+\\s+(\\d+)\\s+\\S+ (.*)$"));
    QList<Listed> out;
    for (const QString& text : x("wmctrl", {"-lp"}).split('\n')) {
      const QRegularExpressionMatch m = line.match(text);
      if (m.hasMatch()) out.append({m.captured(1), m.captured(3), m.captured(2).toLongLong()});
    }
    return out;
  }
  QString windowOf(qint64 pid, const QString& title) const {
    for (const Listed& w : listed())
      if (w.pid == pid && w.title == title) return w.id;
    return {};
  }

  // Waits for the main window to be framed and to keep its place for a while.
  QString waitForSettledWindow(QProcess& tool, Geometry* geometry) {
    QString id;
    Geometry last;
    int steady = 0;
    const bool settled = tevrin::test::WaitInEventLoop(
        [&] {
          if (tool.state() != QProcess::Running) return true;
          if (id.isEmpty()) id = windowOf(tool.processId(), kTitle);
          if (id.isEmpty()) return false;
          const Geometry g = geometryOf(id);
          steady = (g.client == last.client && g.frame == last.frame && !g.frame.isNull()) ? steady + 1 : 0;
          last = g;
          return steady >= 5;
        },
        30000);
    if (geometry) *geometry = last;
    return settled && tool.state() == QProcess::Running ? id : QString();
  }

  void start(QProcess& tool, const QStringList& extraEnv = {}) { startOn(*openbox_, tool, extraEnv); }

  // Asks the window manager to close the window, and waits for the end.
  void closeAndWait(QProcess& tool, const QString& id, int deadlineMs = 20000) {
    closeOn(*openbox_, tool, id, deadlineMs);
  }

  QString ini() const { return QDir(home_.path()).filePath("MyIni.ini"); }

  // The next satellite by the wheel over the list.
  void nextSatellite(const QString& id) const {
    x("xdotool", {"mousemove", "--window", id, "80", "51", "click", "5"});
  }
  // The scan button, which keeps its distance to the bottom of a client area
  // `clientHeight` high.
  void pressScan(const QString& id, int clientHeight = 416) const {
    x("xdotool", {"mousemove", "--window", id, "88", QString::number(clientHeight - 26), "click", "1"});
  }

  // --- On either desktop ------------------------------------------------------

  static void addDesktops() {
    QTest::addColumn<QString>("desktop");
    QTest::newRow("openbox") << "openbox";
    QTest::newRow("kwin") << "kwin";
  }
  Desktop& desktop() {
    QFETCH(QString, desktop);
    if (desktop == "kwin") return *kwin_;
    return *openbox_;
  }

  void startOn(Desktop& on, QProcess& tool, const QStringList& extraEnv = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    on.addTo(env);
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    for (const QString& pair : extraEnv) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tevrin::test::EndsWithTheTest(tool);
    tool.start(exe_, {});
    QVERIFY(tool.waitForStarted(10000));
  }

  // The main window of `tool` once it is shown; empty if it never is.
  static DesktopWindow mainWindowOf(Desktop& on, const QProcess& tool) {
    for (const DesktopWindow& w : on.windows())
      if (w.pid == tool.processId() && w.title == on.shownTitle(kTitle)) return w;
    return {};
  }

  // Waits for the main window to be framed and to keep its bounds for a while.
  static DesktopWindow waitForSteadyWindow(Desktop& on, QProcess& tool) {
    DesktopWindow last;
    int steady = 0;
    const bool settled = tevrin::test::WaitInEventLoop(
        [&] {
          if (tool.state() != QProcess::Running) return true;
          const DesktopWindow w = mainWindowOf(on, tool);
          const bool framed = !w.id.isEmpty() && w.outer.height() > w.client.height();
          steady = framed && w.outer == last.outer && w.client == last.client ? steady + 1 : 0;
          last = w;
          return steady >= 5;
        },
        30000);
    return settled && tool.state() == QProcess::Running ? last : DesktopWindow();
  }

  void closeOn(Desktop& on, QProcess& tool, const QString& id, int deadlineMs = 20000) {
    on.close(id);
    QVERIFY(tevrin::test::WaitInEventLoop([&] { return tool.state() == QProcess::NotRunning; }, deadlineMs));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
  }

  // The outer size as the tool sees it: frame included where it learns the
  // frame, else (KWin's decorations) the client area alone.
  static QSize sizeTheToolSees(const Desktop& on, const DesktopWindow& w) {
    return on.framesKnownToPrograms() ? w.outer.size() : w.client.size();
  }

  QByteArray storedSize() const {
    const QByteArray text = tevrin::test::ReadBytes(ini());
    const QRegularExpressionMatch wh = QRegularExpression("Wh=(\\d+)").match(QString::fromLatin1(text));
    const QRegularExpressionMatch hh = QRegularExpression("Hh=(\\d+)").match(QString::fromLatin1(text));
    return (wh.captured(1) + "x" + hh.captured(1)).toLatin1();
  }

  // The tool's other top-level window (a message box), once it is listed.
  Listed waitForBox(const QProcess& tool, const QString& mainId) const {
    Listed box;
    tevrin::test::WaitInEventLoop(
        [&] {
          for (const Listed& w : listed())
            if (w.pid == tool.processId() && w.id != mainId) box = w;
          return !box.id.isEmpty();
        },
        20000);
    return box;
  }

  // Whether the banner's web view is on screen: its own X window, 347 x 83,
  // somewhere below the main window, mapped with all its parents.
  bool bannerOnScreen(const QString& mainId) const {
    static const QRegularExpression child(QStringLiteral("^\\s*(0x[0-9a-f]+) .* 347x83\\+"));
    for (const QString& line : x("xwininfo", {"-tree", "-id", mainId}).split('\n')) {
      const QRegularExpressionMatch m = child.match(line);
      if (m.hasMatch() && x("xwininfo", {"-id", m.captured(1)}).contains("Map State: IsViewable"))
        return true;
    }
    return false;
  }

 private slots:
  void initTestCase() {
    // The executable is copied: the files the tool keeps live beside it.
    exe_ = QDir(home_.path()).filePath("tevrin");
    QVERIFY(QFile::copy(TEVRIN_BINARY_DIR "/tevrin", exe_));
    QVERIFY(QFile::link(TEVRIN_BINARY_DIR "/libtevrin_webbanner.so",
                        QDir(home_.path()).filePath("libtevrin_webbanner.so")));

    // A free display from TEVRIN_TEST_DISPLAY (32 unless set) upwards.
    openbox_ = std::make_unique<tevrin::test::OpenboxDesktop>(
        qEnvironmentVariableIsSet("TEVRIN_TEST_DISPLAY") ? qEnvironmentVariableIntValue("TEVRIN_TEST_DISPLAY")
                                                         : 32);
    const QString openboxFailure = openbox_->start();
    QVERIFY2(openboxFailure.isEmpty(), qPrintable(openboxFailure));
    // The compositor's socket lives in a runtime folder of its own.
    const QString socket = qEnvironmentVariable(
        "TEVRIN_TEST_WAYLAND_SOCKET", QString("tevrin-desktop-%1").arg(QCoreApplication::applicationPid()));
    kwin_ = std::make_unique<tevrin::test::KWinDesktop>(socket);
    const QString kwinFailure = kwin_->start();
    QVERIFY2(kwinFailure.isEmpty(), qPrintable(kwinFailure));
  }

  void cleanupTestCase() {
    kwin_.reset();
    openbox_.reset();
  }

  void init() {
    QFile::remove(ini());
    QFile::remove(QDir(home_.path()).filePath("cache.txt"));
  }

  void threeStartsKeepTheDesignedClientSize_data() { addDesktops(); }
  void threeStartsKeepTheDesignedClientSize() {
    Desktop& on = desktop();
    for (int run = 1; run <= 3; ++run) {
      QProcess tool;
      startOn(on, tool);
      const DesktopWindow w = waitForSteadyWindow(on, tool);
      QVERIFY2(!w.id.isEmpty(), "no framed main window");
      const QString where =
          QString("run %1: outer %2, client %3").arg(run).arg(Describe(w.outer), Describe(w.client));
      QVERIFY2(w.client.size() == QSize(850, 416), qPrintable(where));
      QVERIFY2(QRect(QPoint(0, 0), kScreen).contains(w.outer), qPrintable(where));
      // Centred on the desktop, frame included, where the tool places it.
      if (on.framesKnownToPrograms()) {
        const QRect o = w.outer;
        QVERIFY2(qAbs(o.left() - (kScreen.width() - o.x() - o.width())) <= 1, qPrintable(where));
        QVERIFY2(qAbs(o.top() - (kScreen.height() - o.y() - o.height())) <= 1, qPrintable(where));
      }
      closeOn(on, tool, w.id);
      const QSize seen = sizeTheToolSees(on, w);
      QCOMPARE(storedSize(), QByteArray::number(seen.width()) + "x" + QByteArray::number(seen.height()));
    }
  }

  void tinyStoredSizeOpensAtTheOuterMinimum_data() { addDesktops(); }
  void tinyStoredSizeOpensAtTheOuterMinimum() {
    Desktop& on = desktop();
    tevrin::test::WriteBytes(ini(), "[Size]\r\nWh=100\r\nHh=100\r\n");
    QProcess tool;
    startOn(on, tool);
    const DesktopWindow w = waitForSteadyWindow(on, tool);
    QVERIFY(!w.id.isEmpty());
    QCOMPARE(sizeTheToolSees(on, w), kOuterMinimum);
    // The minimum holds against the user too.
    on.resize(w.id, QSize(10, 10));
    const DesktopWindow after = waitForSteadyWindow(on, tool);
    QCOMPARE(sizeTheToolSees(on, after), kOuterMinimum);
    closeOn(on, tool, w.id);
  }

  void maximisedCloseReopensOnScreenAtTheMaximisedSize_data() { addDesktops(); }
  void maximisedCloseReopensOnScreenAtTheMaximisedSize() {
    Desktop& on = desktop();
    DesktopWindow maximised;
    {
      QProcess tool;
      startOn(on, tool);
      const DesktopWindow w = waitForSteadyWindow(on, tool);
      QVERIFY(!w.id.isEmpty());
      on.maximise(w.id);
      QVERIFY(tevrin::test::WaitInEventLoop(
          [&] {
            maximised = mainWindowOf(on, tool);
            return maximised.maximised && maximised.outer.width() >= kScreen.width() - 2;
          },
          10000));
      closeOn(on, tool, w.id);
    }
    // A stored size beyond the desktop is cut to it as well; the tool cuts the
    // outer size, so only where it knows the frame.
    QList<QByteArray> stored = {QByteArray()};
    if (on.framesKnownToPrograms()) stored << "[Size]\r\nWh=100000\r\nHh=100000\r\n";
    for (const QByteArray& settings : stored) {
      if (!settings.isEmpty()) tevrin::test::WriteBytes(ini(), settings);
      QProcess tool;
      startOn(on, tool);
      const DesktopWindow w = waitForSteadyWindow(on, tool);
      QVERIFY(!w.id.isEmpty());
      QVERIFY(!w.maximised);
      QCOMPARE(sizeTheToolSees(on, w), sizeTheToolSees(on, maximised));
      QVERIFY2(QRect(QPoint(0, 0), kScreen).contains(w.outer),
               qPrintable("the title bar is off the screen: " + Describe(w.outer)));
      closeOn(on, tool, w.id);
      const QSize seen = sizeTheToolSees(on, maximised);
      QCOMPARE(storedSize(), QByteArray::number(seen.width()) + "x" + QByteArray::number(seen.height()));
    }
  }

  // The window settles when the window system tells it its frame, not after a
  // while: a busy machine delays it but never leaves a wrong size. X11, where
  // the window places itself, gets the most starts.
  void startsUnderLoadOpenAtTheOuterMinimum_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("starts");
    QTest::newRow("openbox") << "openbox" << 20;
    QTest::newRow("kwin") << "kwin" << 5;
  }
  void startsUnderLoadOpenAtTheOuterMinimum() {
    Desktop& on = desktop();
    QFETCH(int, starts);
    const CpuLoad load;
    QStringList wrong;
    for (int run = 1; run <= starts; ++run) {
      tevrin::test::WriteBytes(ini(), "[Size]\r\nWh=100\r\nHh=100\r\n");
      QProcess tool;
      startOn(on, tool);
      DesktopWindow w;
      int right = 0;
      const bool settled = tevrin::test::WaitInEventLoop(
          [&] {
            w = mainWindowOf(on, tool);
            const bool framed = !w.id.isEmpty() && w.outer.height() > w.client.height();
            right = framed && sizeTheToolSees(on, w) == kOuterMinimum ? right + 1 : 0;
            return right >= 3 || tool.state() != QProcess::Running;
          },
          30000);
      if (!settled || right < 3)
        wrong << QString("run %1: outer %2, client %3").arg(run).arg(Describe(w.outer), Describe(w.client));
      tool.kill();  // no settings written: every run starts from the stored 100 x 100
      tool.waitForFinished(10000);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
  }

  // Only an X window manager lets a program place its window, and so undo a
  // drag; on Wayland the compositor alone places windows.
  void aDragInTheFirstSecondStaysWhereItWasDropped() {
    QProcess tool;
    start(tool);
    // As soon as the window has settled in its frame, well within its first
    // second on the screen.
    const DesktopWindow w = waitForSteadyWindow(*openbox_, tool);
    QVERIFY(!w.id.isEmpty());
    const QPoint grip(w.outer.center().x(), (w.outer.top() + w.client.top()) / 2);
    const QPoint offset(120, 90);
    // Step by step, as a hand moves: openbox starts a move once the button is
    // down and the pointer has gone past its threshold.
    x("xdotool", {"mousemove", QString::number(grip.x()), QString::number(grip.y())});
    x("xdotool", {"mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = grip + offset * step / 4;
      tevrin::test::WaitInEventLoop([] { return false; }, 40);
      x("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    tevrin::test::WaitInEventLoop([] { return false; }, 40);
    x("xdotool", {"mouseup", "1"});
    // The frame follows the pointer, and stays where it was dropped.
    const QPoint dropped = w.outer.topLeft() + offset;
    const DesktopWindow atRest = waitForSteadyWindow(*openbox_, tool);
    QVERIFY(!atRest.id.isEmpty());
    QCOMPARE(atRest.outer.topLeft(), dropped);
    // Longer than the window ever took to settle: nothing moves it back.
    tevrin::test::WaitInEventLoop([] { return false; }, 2500);
    const DesktopWindow later = mainWindowOf(*openbox_, tool);
    QCOMPARE(later.outer.topLeft(), dropped);
    closeAndWait(tool, later.id);
    const QString settings = QString::fromLatin1(tevrin::test::ReadBytes(ini()));
    QVERIFY(settings.contains(QString("Top=%1\r\nLeft=%2").arg(dropped.y()).arg(dropped.x())));
  }

  void closeDuringASlowDownloadEndsTheTool() {
    // The banner page at once, a chart page a few bytes at a time, slowly
    // enough that the download is still running when the window is closed.
    tevrin::test::DrippingSite site(kSlowChartRow);
    ServeTheBanner(site);
    QVERIFY(site.listen());
    QProcess tool;
    start(tool, {"TEVRIN_CHART_URL=" + site.url(), "TEVRIN_SITE_URL=" + site.url()});
    const QString id = waitForSettledWindow(tool, nullptr);
    QVERIFY(!id.isEmpty());
    nextSatellite(id);
    pressScan(id);
    QVERIFY(tevrin::test::WaitInEventLoop(
        [&] { return site.pageRequests("/reklama.html") > 0 && site.drippedBytes() > 2000; }));
    QVERIFY(tool.state() == QProcess::Running);
    // The progress window: titled as the tool, above its main window only.
    Listed progress;
    for (const Listed& w : listed())
      if (w.pid == tool.processId() && w.id != id) progress = w;
    QCOMPARE(progress.title, QString(kTitle));
    const QString transientFor = x("xprop", {"-id", progress.id, "WM_TRANSIENT_FOR"});
    QVERIFY2(transientFor.endsWith(QString::number(id.toULongLong(nullptr, 16), 16)),
             qPrintable(transientFor));
    QVERIFY(!x("xprop", {"-id", progress.id, "_NET_WM_STATE"}).contains("ABOVE"));
    // Over the centre of the main window, frame included.
    const QPoint offCentre = geometryOf(progress.id).client.center() - geometryOf(id).outer().center();
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QString("%1,%2 off").arg(offCentre.x()).arg(offCentre.y())));

    QElapsedTimer clock;
    clock.start();
    closeAndWait(tool, id, 2000);
    QVERIFY2(clock.elapsed() <= 2000, qPrintable(QString("ended after %1 ms").arg(clock.elapsed())));
    QVERIFY(tevrin::test::ReadBytes(ini()).contains("[LngCheck]"));
    const QStringList left = QDir(home_.path()).entryList(QDir::Files);
    QCOMPARE(left.filter("cache").size(), 0);
  }

  // What systemd sends at logout and `kill` sends: the window closes as if
  // the user closed it, in the middle of a download, and keeps its size.
  void sigtermDuringADownloadClosesAsTheUserWould() {
    // The banner page at once, a chart page a few bytes at a time, slowly
    // enough that the download is still running when the window is closed.
    tevrin::test::DrippingSite site(kSlowChartRow);
    ServeTheBanner(site);
    QVERIFY(site.listen());
    QProcess tool;
    start(tool, {"TEVRIN_CHART_URL=" + site.url(), "TEVRIN_SITE_URL=" + site.url()});
    const QString id = waitForSettledWindow(tool, nullptr);
    QVERIFY(!id.isEmpty());
    x("xdotool", {"windowsize", id, "900", "500"});
    QVERIFY(tevrin::test::WaitInEventLoop([&] { return geometryOf(id).client.size() == QSize(900, 500); },
                                          10000));
    const int outerWidth = geometryOf(id).outer().width();
    nextSatellite(id);
    pressScan(id, 500);
    QVERIFY(tevrin::test::WaitInEventLoop([&] { return site.drippedBytes() > 2000; }));
    QVERIFY(tool.state() == QProcess::Running);

    ::kill(pid_t(tool.processId()), SIGTERM);
    QVERIFY(tevrin::test::WaitInEventLoop([&] { return tool.state() == QProcess::NotRunning; }, 2000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    const QByteArray settings = tevrin::test::ReadBytes(ini());
    QVERIFY2(settings.contains("Wh=" + QByteArray::number(outerWidth)), settings.constData());
    QVERIFY(settings.contains("[LngCheck]"));
    const QStringList left = QDir(home_.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.filter("cache").size(), 0);
    QCOMPARE(left.filter(".tmp-").size(), 0);
  }

  // A failed download ends the tool after its box, also while the banner is
  // on screen: Qt's own quit was refused whenever the banner's window came
  // before the main window in its hash-ordered list of windows, so the tool is
  // started several times.
  void failedDownloadEndsTheToolWithTheBannerOnScreen() {
    tevrin::test::DrippingSite site("");  // only the banner is asked of it
    ServeTheBanner(site);
    QVERIFY(site.listen());
    quint16 closedPort = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      closedPort = probe.serverPort();
    }
    for (int run = 1; run <= 5; ++run) {
      QFile::remove(ini());
      QProcess tool;
      start(tool, {QString("TEVRIN_CHART_URL=http://127.0.0.1:%1").arg(closedPort),
                   "TEVRIN_SITE_URL=" + site.url()});
      const QString id = waitForSettledWindow(tool, nullptr);
      QVERIFY(!id.isEmpty());
      nextSatellite(id);
      pressScan(id);
      const Listed box = waitForBox(tool, id);
      QCOMPARE(box.title, QString("Error"));
      QVERIFY2(tevrin::test::WaitInEventLoop([&] { return bannerOnScreen(id); }),
               qPrintable(QString("run %1: the banner never showed").arg(run)));
      // Closed through the window manager: a key sent to a window that is
      // gone by its release leaves the key held, and the next run's box
      // would take it.
      x("wmctrl", {"-i", "-c", box.id});
      QVERIFY2(tevrin::test::WaitInEventLoop([&] { return tool.state() == QProcess::NotRunning; }, 20000),
               qPrintable(QString("run %1: still running after the box").arg(run)));
      QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
      QCOMPARE(tool.exitCode(), 0);
      QVERIFY(tevrin::test::ReadBytes(ini()).contains("[LngCheck]"));
    }
  }

  // However short the download, the progress window is drawn while it is up:
  // its pixels are its own, not what lay under it.
  void theProgressWindowIsPaintedInTenFastScans() {
    tevrin::ChartServer site(TEVRIN_TESTDATA "/site");
    site.setLogging(false);
    QVERIFY(site.listen());
    QProcess tool;
    start(tool, {"TEVRIN_CHART_URL=" + site.baseUrl(), "TEVRIN_SITE_URL=" + site.baseUrl()});
    const QString id = waitForSettledWindow(tool, nullptr);
    QVERIFY(!id.isEmpty());
    nextSatellite(id);
    QString progress;
    int painted = 0;
    QStringList seen;
    for (int scan = 1; scan <= 10; ++scan) {
      pressScan(id);
      std::optional<quint32> between;
      const bool up = tevrin::test::WaitInEventLoop(
          [&] {
            if (progress.isEmpty())
              for (const Listed& w : listed())
                if (w.pid == tool.processId() && w.id != id) progress = w.id;
            if (progress.isEmpty() || !x("xwininfo", {"-id", progress}).contains("IsViewable")) return false;
            QProcess xwd;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            openbox_->addTo(env);
            xwd.setProcessEnvironment(env);
            xwd.start("xwd", {"-id", progress, "-silent"});
            xwd.waitForFinished(5000);
            between = XwdPixel(xwd.readAllStandardOutput(), 2, 45);
            return true;
          },
          10000);
      QVERIFY2(up,
               qPrintable(QString("scan %1: no progress window; before: %2").arg(scan).arg(seen.join(' '))));
      // Between the badge and the status line: the window's own grey, where
      // the table under it is blue.
      const quint32 rgb = between.value_or(0x123456);
      const bool grey = (rgb >> 16) == ((rgb >> 8) & 0xff) && ((rgb >> 8) & 0xff) == (rgb & 0xff);
      painted += between && grey ? 1 : 0;
      seen << QString::number(rgb, 16);
      QVERIFY(tevrin::test::WaitInEventLoop(
          [&] {
            return !x("xwininfo", {"-id", progress}).contains("IsViewable");
          },
          10000));
      QTest::qWait(1000);  // the table is filled after the download: the button comes back then
    }
    QVERIFY2(painted == 10, qPrintable(QString("painted %1 of 10: %2").arg(painted).arg(seen.join(' '))));
    closeAndWait(tool, id);
  }

  // The banner's web view is a native window of its own, drawn over the
  // widgets below it: at the minimum size after a scan it must lie clear of
  // «Экспорт», «Сохранить» and «Сравнить».
  void theBannerLeavesTheButtonsWholeAtTheMinimumSize() {
    tevrin::ChartServer site(TEVRIN_TESTDATA "/site");
    site.setLogging(false);
    QVERIFY(site.listen());
    QProcess tool;
    start(tool, {"TEVRIN_CHART_URL=" + site.baseUrl(), "TEVRIN_SITE_URL=" + site.baseUrl()});
    const QString id = waitForSettledWindow(tool, nullptr);
    QVERIFY(!id.isEmpty());
    nextSatellite(id);
    pressScan(id);
    QVERIFY(tevrin::test::WaitInEventLoop([&] { return bannerOnScreen(id); }, 20000));
    openbox_->resize(id, QSize(10, 10));
    Geometry g;
    QVERIFY(!waitForSettledWindow(tool, &g).isEmpty());
    QCOMPARE(g.outer().size(), kOuterMinimum);
    // The buttons' strip of the panel under the table, on the screen.
    const QRect buttons(g.client.left() + 171 + 9, g.client.bottom() - 92 + 6, 232, 81);
    static const QRegularExpression window(
        QStringLiteral("^\\s*(0x[0-9a-f]+) .* (\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    int native = 0;
    for (const QString& line : x("xwininfo", {"-tree", "-id", id}).split('\n')) {
      const QRegularExpressionMatch m = window.match(line);
      if (!m.hasMatch() || !x("xwininfo", {"-id", m.captured(1)}).contains("Map State: IsViewable")) continue;
      ++native;
      const QRect at(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                     m.captured(3).toInt());
      QVERIFY2(!at.intersects(buttons),
               qPrintable(Describe(at) + " covers the buttons at " + Describe(buttons)));
    }
    QVERIFY(native > 0);  // the banner is there, narrowed
    closeAndWait(tool, id);
  }

  void noLanguageWarningIsCaptionedWarning() {
    tevrin::test::WriteBytes(ini(), "[LngCheck]\r\nRus=0\r\nUkr=0\r\nBel=0\r\nOth=0\r\n");
    QProcess tool;
    start(tool);
    const QString id = waitForSettledWindow(tool, nullptr);
    QVERIFY(!id.isEmpty());
    pressScan(id);
    const Listed box = waitForBox(tool, id);
    QCOMPARE(box.title, QString("Warning"));
    x("xdotool", {"key", "--window", box.id, "Return"});
    QVERIFY(tevrin::test::WaitInEventLoop(
        [&] {
          for (const Listed& w : listed())
            if (w.id == box.id) return false;
          return true;
        },
        10000));
    closeAndWait(tool, id);
  }
};

QTEST_GUILESS_MAIN(TstDesktop)
#include "tst_desktop.moc"
