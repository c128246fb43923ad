// The batch in-process: how many charts are in flight at once, and that a
// failure of one satellite's save leaves the others saved.
#include "cli/chartserver/chartserver.h"
#include "jobs/batchscan.h"
#include "scan/catalogue.h"
#include "scan/chartparser.h"
#include "support/testsupport.h"
#include "table/records.h"
#include "tools/gencharts/chartgen.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tevrin;

namespace {

// Parser host that ticks Russian and nothing else and offers no other-language text, so each chart
// keeps only its Russian channels.
class RusOnly final : public ChartParserHost {
 public:
  bool isTicked(Language l) override { return l == Language::Rus; }
  QString otherLanguageText() override { return {}; }
};

// Answers no request until `batch` of them wait at once (or all that are
// left), so a batch that fetched fewer at once would stall into its timeout.
class GatheringServer : public QObject {
 public:
  // batch_ is the group size that must gather, left_ counts the requests still to be answered;
  // with 3 and 7 the groups are 3, 3 and then the last 1, because the threshold drops to what is
  // left.
  GatheringServer(int batch, int total) : batch_(batch), left_(total) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Takes every pending connection in a loop, since one newConnection signal can stand for
      // several sockets that arrived together.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Kept as children of the server until it goes, so a client that gave up leaves no dangling entry.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
      }
    });
  }
  bool listen() { return server_.listen(QHostAddress::LocalHost); }
  QString url() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
  int mostAtOnce = 0;

 private:
  // Collects bytes per socket until the blank line that ends the request headers; only then does
  // the socket count as waiting.
  void onRead(QTcpSocket* socket) {
    buffers_[socket] += socket->readAll();
    // A socket already waiting is not counted twice when more readyRead signals arrive after its
    // headers.
    if (!buffers_[socket].contains("\r\n\r\n") || waiting_.contains(socket)) return;
    waiting_ << socket;
    // Peak number of requests held at once, which the test compares with the job count.
    mostAtOnce = std::max(mostAtOnce, int(waiting_.size()));
    // With batch 3 and 7 left, the first two groups release at 3 waiting; once left_ is 1, a
    // single request is enough.
    if (waiting_.size() < std::min(batch_, left_)) return;
    for (QTcpSocket* s : std::as_const(waiting_)) {
      // Takes the text after the first '=' up to the next space, so "GET /charts?position=13
      // HTTP/1.1" yields "13".
      const QByteArray position = buffers_[s].split('=').value(1).split(' ').value(0);
      const QByteArray page = gencharts::ChartPage(position.toInt());
      s->write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
          "Content-Length: " +
          QByteArray::number(page.size()) + "\r\n\r\n" + page);
      // Closes after the reply, as the Connection: close header says.
      s->disconnectFromHost();
      --left_;
    }
    waiting_.clear();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<QTcpSocket*> waiting_;
  int batch_, left_;
};

}  // namespace

class TstBatchScan : public QObject {
  Q_OBJECT

 private slots:
  void jobsChartsAreInFlightTogether() {
    test::TempExeDir base;
    GatheringServer server(3, 7);
    QVERIFY(server.listen());
    qputenv("TEVRIN_CHART_URL", server.url().toUtf8());
    BatchOptions options;
    options.jobs = 3;
    options.flow.scan.download.stallTimeoutMs = 10000;  // a batch that fetched fewer at once fails here
    RusOnly host;
    QList<int> order;
    // Indices are passed out of order, and the callback records the order in which outcomes are
    // reported.
    const std::vector<SatelliteOutcome> outcomes = RunBatchScan(
        {7, 3, 1, 2, 6, 5, 4}, host, options, [&](const SatelliteOutcome& o) { order << o.index; });
    // Outcomes are reported in ascending index order, not in the order given or finished.
    QCOMPARE(order, QList<int>({1, 2, 3, 4, 5, 6, 7}));
    for (const SatelliteOutcome& outcome : outcomes) {
      QCOMPARE(outcome.resultText(), QString("ok"));
      QVERIFY(outcome.rowsKept > 0);
    }
    // Exactly three at once: the batch never fetched more than its three jobs, and fewer would
    // have stalled into the timeout.
    QCOMPARE(server.mostAtOnce, 3);
    // The base directory ends empty, so nothing is left behind by the scans.
    QCOMPARE(QDir(base.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
  }

  void aSaveThatFailsStopsOnlyItsSatellite() {
    QTemporaryDir site;
    // WriteSite returns an empty string when the site was written.
    QCOMPARE(gencharts::WriteSite(site.path(), 0), QString());
    ChartServer server(site.path());
    server.setLogging(false);
    QVERIFY(server.listen());
    qputenv("TEVRIN_CHART_URL", server.baseUrl().toUtf8());
    test::TempExeDir base;
    // A directory where Hot Bird's table would go: its save cannot replace it.
    QVERIFY(QDir().mkpath(SavedTablePath(SatelliteName(5))));
    BatchOptions options;
    options.flow.save = true;
    options.flow.compare = true;
    RusOnly host;
    // Satellite 5, Hot Bird, sits in the middle of 6, 5, 4 and of 4, 5, 6 alike, so index 1 is its
    // outcome in either order.
    const std::vector<SatelliteOutcome> outcomes = RunBatchScan({6, 5, 4}, host, options, {});
    QCOMPARE(int(outcomes.size()), 3);
    QCOMPARE(outcomes[1].status, FlowStatus::Failed);
    // It was scanned before its save failed, so the failure is in the save and not in the fetch.
    QVERIFY(outcomes[1].scanned);
    QVERIFY(!outcomes[1].error.isEmpty());
    // The error is a single line, fit for one row of a report.
    QVERIFY(!outcomes[1].error.contains('\n'));
    for (const int i : {0, 2}) {
      // The neighbours had no earlier table, were saved, and count as changed.
      QCOMPARE(outcomes[i].status, FlowStatus::NoPreviousTable);
      QVERIFY(outcomes[i].changed());
      std::vector<SavedRecord> records;
      // Each saved table holds as many records as the scan kept.
      QVERIFY(ReadSavedTable(outcomes[i].savedPath, records));
      QCOMPARE(int(records.size()), outcomes[i].rowsKept);
    }
  }

  void noOverwriteRefusesBeforeFetching() {
    QTemporaryDir site;
    QCOMPARE(gencharts::WriteSite(site.path(), 0), QString());
    ChartServer server(site.path());
    server.setLogging(false);
    QVERIFY(server.listen());
    QStringList served;
    // Records every path the chart server answers, to show which charts were fetched.
    connect(&server, &ChartServer::requestServed, this, [&](const QString& path) { served << path; });
    qputenv("TEVRIN_CHART_URL", server.baseUrl().toUtf8());
    test::TempExeDir base;
    const QString kept = SavedTablePath(SatelliteName(5));
    // An earlier Hot Bird table that noOverwrite must leave untouched.
    WriteSavedTable(kept, {}, QDate(2024, 1, 1));
    BatchOptions options;
    options.flow.save = true;
    options.flow.noOverwrite = true;
    RusOnly host;
    const std::vector<SatelliteOutcome> outcomes = RunBatchScan({5, 6}, host, options, {});
    QCOMPARE(outcomes[0].status, FlowStatus::Failed);
    // The refusal names the existing file in native separators.
    QVERIFY(outcomes[0].error.contains(QDir::toNativeSeparators(kept)));
    // The kept table is still its original zero bytes.
    QCOMPARE(QFileInfo(kept).size(), 0);
    QCOMPARE(outcomes[1].status, FlowStatus::Ok);
    QVERIFY(!outcomes[1].savedPath.isEmpty());
    // Only Astra's chart at position 31 was requested, so satellite 5 was refused before any
    // fetch.
    QCOMPARE(served, QStringList{"/charts?position=31"});
  }
};

QTEST_GUILESS_MAIN(TstBatchScan)
#include "tst_batchscan.moc"
