/*
 * Qt Test GUI checks for the main form's banner pane and its site link. initTestCase writes
 * reklama.html into a temporary site, serves it through a ChartServer and exports TEVRIN_SITE_URL
 * and TEVRIN_CHART_URL, so the banner and the scans both reach the local server. The tests check
 * that the banner loads only for an accepted scan and that pane sPanel1 stays hidden while
 * navigating or after a failed load. They also check that a failing WebEngineMissing precondition
 * skips the web engine but not the scan, and that LabelURL underlines on hover and opens the site.
 * main sets AA_ShareOpenGLContexts before QApplication exists, as Qt WebEngine needs.
 */
#include "app/gui/mainform.h"
#include "cli/chartserver/chartserver.h"
#include "scan/gui/formloadurl.h"
#include "support/maincontrols.h"
#include "support/testsupport.h"
#include "table/channeltable.h"
#include "web/bannermodule.h"
#include "web/gui/bannerview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using namespace tevrin;
using tevrin::test::Controls;

namespace {

// Registered as the "http" handler, it collects the URLs QDesktopServices passes to its open slot
// instead of a browser getting them.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};
}  // namespace

class TstGuiMainBanner : public QObject {
  Q_OBJECT
  QTemporaryDir site_;
  std::unique_ptr<ChartServer> server_;

 private slots:
  void initTestCase() {
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    QFile page(site_.filePath("reklama.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>Tevrin</p></body></html>");
    page.close();
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());
    // Both must be set before a TMainF is built; LabelURL's text is taken from the site URL.
    qputenv("TEVRIN_SITE_URL", server_->baseUrl().toUtf8());
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
  }

  void bannerFollowsTheScanStart() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    w.show();
    // A refused scan does not navigate; the web engine is not even started.
    Controls(w).CheckBoxRus->setChecked(false);
    Controls(w).BitBtnGo->click();
    QVERIFY(w.banner().view() == nullptr);
    QVERIFY(Controls(w).sPanel1->isHidden());

    // The prompt item: the banner click still comes first.
    Controls(w).CheckBoxRus->setChecked(true);
    Controls(w).BitBtnGo->click();
    QVERIFY(w.banner().view() != nullptr);
    QVERIFY(test::WaitInEventLoop([&] { return Controls(w).sPanel1->isVisible(); }));
    QVERIFY(test::WaitInEventLoop([&] {
      return w.banner().evaluate("document.bgColor").toString() == "#acdde9" &&
             w.banner().evaluate("document.body.style.borderStyle").toString() == "none";
    }));
    QCOMPARE(w.banner().evaluate("location.href").toString(), server_->baseUrl() + "/reklama.html");

    // The next navigation hides the pane until it completes.
    bool hidden = false;
    // Samples the pane's visibility at the moment navigation starts, not after it finishes.
    connect(&w.banner(), &BannerView::beforeNavigate, this,
            [&] { hidden = Controls(w).sPanel1->isHidden(); });
    Controls(w).Button1->click();
    QVERIFY(test::WaitInEventLoop([&] { return hidden && Controls(w).sPanel1->isVisible(); }));
    QCOMPARE(boxes.boxes.size(), 1);  // only the refused scan's warning: the banner reports nothing
  }

  // Shared memory refused (a read-only or missing /dev/shm): the web engine,
  // which would end the whole process, is never loaded, and the scan is done.
  void noSharedMemoryNoBannerButTheScan() {
    // The default check passes on a machine that has the engine; a missing folder is named in the
    // message, and a plain file is refused as not a folder.
    QVERIFY2(WebEngineMissing().isEmpty(), qPrintable(WebEngineMissing()));  // this machine has it
    QVERIFY(WebEngineMissing("/nonexistent/shm").contains("/nonexistent/shm"));
    QTemporaryFile notAFolder;
    QVERIFY(notAFolder.open());
    QVERIFY(!WebEngineMissing(notAFolder.fileName()).isEmpty());

    QFile chart(site_.filePath("charts/13.html"));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(
        test::Page(test::Transponder("11804 V", "DVB-S2") + test::Channel("Канал", "TV", "FTA", "rus")));
    chart.close();
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    TFormLoadURL progress(&w);
    w.setFormLoadURL(&progress);
    w.setProgressPauseMs(0);
    // Forces the check to fail, so the banner stays unloaded for the scan below.
    w.banner().setPreconditionCheck([] { return WebEngineMissing("/nonexistent/shm"); });
    w.show();
    Controls(w).CmbBoxURL->setCurrentIndex(5);
    Controls(w).BitBtnGo->click();
    // Checked with no wait right after the click: the chart written above holds one channel.
    QCOMPARE(w.table().count(), 1);
    QVERIFY(w.banner().view() == nullptr);
    QVERIFY(Controls(w).sPanel1->isHidden());
    QVERIFY(boxes.boxes.isEmpty());
    Controls(w).BitBtnSave->click();
    QVERIFY(QFile::exists(home.file("Base/Hot Bird 13.0°E.rec")));
  }

  void aBannerThatCannotBeLoadedLeavesThePaneHidden() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    Controls(w).Button1->click();
    QVERIFY(test::WaitInEventLoop([&] { return Controls(w).sPanel1->isVisible(); }));
    // Listening on port 0 takes a free port, and closing the probe at scope end leaves that port
    // with nothing listening, so the banner's load is refused.
    quint16 closedPort = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      closedPort = probe.serverPort();
    }
    qputenv("TEVRIN_SITE_URL", QString("http://127.0.0.1:%1").arg(closedPort).toUtf8());
    bool failed = false;
    connect(&w.banner(), &BannerView::navigateError, this, [&] { failed = true; });
    Controls(w).Button1->click();
    // Restored right after the click, so only that navigation uses the closed port and later tests
    // see the served site.
    qputenv("TEVRIN_SITE_URL", server_->baseUrl().toUtf8());
    QVERIFY(test::WaitInEventLoop([&] { return failed; }));
    QVERIFY(Controls(w).sPanel1->isHidden());
  }

  void siteLink() {
    test::TempExeDir home;
    TMainF w;
    QCOMPARE(Controls(w).LabelURL->text(), server_->baseUrl());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(Controls(w).LabelURL, &enter);
    QVERIFY(Controls(w).LabelURL->font().underline());
    QVERIFY(!Controls(w).LabelURL->font().bold() && !Controls(w).LabelURL->font().italic());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Controls(w).LabelURL, &leave);
    QVERIFY(!Controls(w).LabelURL->font().underline());

    UrlCatcher catcher;
    // The handler is set only around the click, so no other test's URL opening is caught.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QTest::mouseClick(Controls(w).LabelURL, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(server_->baseUrl())}));
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TstGuiMainBanner tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}
#include "tst_gui_mainbanner.moc"
