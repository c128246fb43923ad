/*
 * Tests a loopback HTTP server that answers a fixed set of routes from files under a site root:
 * `/charts?position=N` gives `charts/N.html`, `/reklama.html` gives the banner and `/` gives the
 * index. `initTestCase` builds one shared site in a temporary folder, with a file above the root
 * and one beside the charts that no route may reach. Most tests start their own server on that
 * site with logging off. They send requests through the app's `DownloadToFile`, through a Qt
 * network manager, or through `Raw`, which writes bytes to a socket and splits the answer by hand.
 * Later tests cover connection and buffer limits, descriptor exhaustion, the idle signal, and the
 * executable under socket activation and from the command line.
 */
#include "chartserver.h"
#include "scan/download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace tevrin;

namespace {

// Holds non-ASCII text, so the byte-exact comparisons fail if the server or the download
// re-encodes the UTF-8.
const QByteArray kChart13 =
    "<html><body><table><tr><td>Hot Bird — Первый канал</td></tr></table></body></html>\n";
const QByteArray kChart356 = "<html><body><p>Amos</p></body></html>\n";
const QByteArray kBanner = "<html><body>реклама</body></html>\n";
const QByteArray kIndex = "<html><body>start</body></html>\n";
// Written both above the root and as `charts/secret.html`; the refusal tests check that no answer
// body ever contains these bytes.
const QByteArray kSecret = "outside the site";

// Creates the parent folders first. A failing `QVERIFY` here returns only from this helper, so the
// calling test records the failure but keeps running.
void Write(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// `status` stays 0 when no answer came in time or the first line had no second field.
struct RawAnswer {
  int status = 0;
  QByteArray head;
  QByteArray body;
};

// Sends the request bytes exactly as given (no client normalises the path) and reads the answer.
RawAnswer Raw(quint16 port, const QByteArray& request) {
  // Collects everything the server sends until it closes the connection, so this works only for
  // answers the server ends by closing.
  RawAnswer out;
  QTcpSocket socket;
  QByteArray data;
  bool closed = false;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { data += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
  socket.connectToHost(QHostAddress::LocalHost, port);
  socket.write(request);
  // After 10 seconds without a close the answer is given up, and the caller sees status 0.
  if (!QTest::qWaitFor([&] { return closed; }, 10000)) return out;
  data += socket.readAll();
  // The head is everything before the first blank line; with no blank line the body stays empty.
  const qsizetype end = data.indexOf("\r\n\r\n");
  out.head = data.left(end);
  out.body = end < 0 ? QByteArray() : data.mid(end + 4);
  // For a status line such as `HTTP/1.1 404 Not Found`, splitting on spaces gives `404` as the
  // second field.
  const QList<QByteArray> statusLine = out.head.left(out.head.indexOf("\r\n")).split(' ');
  if (statusLine.size() > 1) out.status = statusLine[1].toInt();
  return out;
}

// The target is sent verbatim, so encoded or dot-dot paths reach the server exactly as written.
RawAnswer Get(quint16 port, const QByteArray& target) {
  return Raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// A listening loopback socket made without Qt, as systemd makes the one it passes on.
int RawListeningSocket(quint16* port) {
  // `sin_port` stays 0 from the zero initialisation, so the kernel picks a free port and
  // `getsockname` reads it back into `*port`.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Any failing step returns -1 instead of a descriptor.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return fd;
}

// An unopenable file yields `<missing>`, so comparing it with expected page bytes fails visibly
// instead of matching an empty page.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

class TstChartServer : public QObject {
  Q_OBJECT
  QTemporaryDir top_;
  // The `site` folder inside `top_`; `secret.html` sits one level above it, outside every route.
  QString root_;

 private slots:
  // Every test that uses `root_` relies on this layout, including the two copies of `kSecret`.
  void initTestCase() {
    QVERIFY(top_.isValid());
    root_ = top_.filePath("site");
    Write(root_ + "/charts/13.html", kChart13);
    Write(root_ + "/charts/356.html", kChart356);
    Write(root_ + "/reklama.html", kBanner);
    Write(root_ + "/index.html", kIndex);
    Write(top_.filePath("secret.html"), kSecret);
    Write(root_ + "/charts/secret.html", kSecret);
  }

  // Five downloads, the 404 among them, must produce exactly five `requestServed` signals, each
  // carrying the target with its query.
  void routesServeTheFileBytesThroughTheDownload() {
    ChartServer server(root_);
    server.setLogging(false);
    // `listen()` with no port picks a free one, and `baseUrl` names it on 127.0.0.1.
    QVERIFY(server.listen());
    QVERIFY(server.port() != 0);
    QCOMPARE(server.baseUrl(), QString("http://127.0.0.1:%1").arg(server.port()));
    QSignalSpy served(&server, &ChartServer::requestServed);
    QTemporaryDir dir;
    const QString path = dir.filePath("cache.txt");

    QVERIFY(DownloadToFile(server.baseUrl() + "/charts?position=13", path, nullptr));
    QCOMPARE(ReadAll(path), kChart13);
    QVERIFY(DownloadToFile(server.baseUrl() + "/charts?position=356", path, nullptr));
    QCOMPARE(ReadAll(path), kChart356);
    QVERIFY(DownloadToFile(server.baseUrl() + "/reklama.html", path, nullptr));
    QCOMPARE(ReadAll(path), kBanner);
    QVERIFY(DownloadToFile(server.baseUrl() + "/", path, nullptr));
    QCOMPARE(ReadAll(path), kIndex);
    QVERIFY(!DownloadToFile(server.baseUrl() + "/charts?position=14", path, nullptr));
    QCOMPARE(ReadAll(path), kIndex);  // a 404 does not touch the last good page

    // The failed request is counted too, so the signal fires for refusals as well as for pages.
    QCOMPARE(served.size(), 5);
    QCOMPARE(served.at(0).at(0).toString(), QString("/charts?position=13"));
    QCOMPARE(served.at(4).at(0).toString(), QString("/charts?position=14"));
  }

  // The proxy is switched off so that no proxy setting in the environment can intercept the
  // loopback request.
  void pagesAreUtf8Html() {
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/charts?position=13")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QString("text/html; charset=utf-8"));
    QCOMPARE(reply->readAll(), kChart13);
    // The reply belongs to the caller once it has finished.
    delete reply;
  }

  // Every target below must get a 404. The nine-digit row is refused even though it parses to 13.
  // The absolute form is refused even though it names the banner.
  void everythingElseIsRefused_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("unknown position") << QByteArray("/charts?position=14");
    QTest::newRow("empty position") << QByteArray("/charts?position=");
    QTest::newRow("no query") << QByteArray("/charts");
    QTest::newRow("non-numeric") << QByteArray("/charts?position=abc");
    QTest::newRow("negative") << QByteArray("/charts?position=-13");
    QTest::newRow("number then junk") << QByteArray("/charts?position=13abc");
    QTest::newRow("extra key") << QByteArray("/charts?position=13&x=1");
    QTest::newRow("too many digits") << QByteArray("/charts?position=000000013");
    QTest::newRow("position names a file") << QByteArray("/charts?position=secret");
    QTest::newRow("position climbs out") << QByteArray("/charts?position=../../secret");
    QTest::newRow("encoded climb in position") << QByteArray("/charts?position=%2e%2e%2fsecret");
    QTest::newRow("chart file directly") << QByteArray("/charts/13.html");
    QTest::newRow("dot-dot path") << QByteArray("/../secret.html");
    QTest::newRow("encoded dot-dot") << QByteArray("/%2e%2e/secret.html");
    QTest::newRow("climb behind the banner") << QByteArray("/reklama.html/../../secret.html");
    QTest::newRow("index by name") << QByteArray("/index.html");
    QTest::newRow("banner with query") << QByteArray("/reklama.html?x=1");
    QTest::newRow("absolute form") << QByteArray("http://127.0.0.1/reklama.html");
  }
  void everythingElseIsRefused() {
    QFETCH(QByteArray, target);
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    const RawAnswer answer = Get(server.port(), target);
    QCOMPARE(answer.status, 404);
    // Even an error page must not echo any byte of the file outside the routes.
    QVERIFY(!answer.body.contains(kSecret));
  }

  void methodsAndMalformedRequests() {
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    const quint16 port = server.port();

    const RawAnswer ok = Get(port, "/reklama.html");
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.body, kBanner);
    // `Content-Length` must equal the banner's size exactly.
    QVERIFY(ok.head.contains("Content-Length: " + QByteArray::number(kBanner.size())));

    // A HEAD request gets the same status as GET but an empty body.
    const RawAnswer head = Raw(port, "HEAD /reklama.html HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(head.status, 200);
    QVERIFY(head.body.isEmpty());

    QCOMPARE(Raw(port, "POST /reklama.html HTTP/1.1\r\nContent-Length: 0\r\n\r\n").status, 405);
    // A line without a method, target and version is answered 400.
    QCOMPARE(Raw(port, "garbage\r\n\r\n").status, 400);
    // 20000 bytes with no line end: the server must answer 431 and close, since `Raw` waits for
    // the close.
    QCOMPARE(Raw(port, "GET /" + QByteArray(20000, 'a')).status, 431);  // never ends its headers
  }

  // A neighbour on the machine plants links and a FIFO in a root it can write:
  // only a regular file reached without a link is served, and nothing blocks.
  void onlyRegularFilesWithoutLinksAreServed() {
    // Uses its own folder, because the links and the FIFO planted here would break the other
    // tests' shared site.
    QTemporaryDir top;
    const QString root = top.filePath("site");
    Write(root + "/charts/13.html", kChart13);
    Write(top.filePath("elsewhere/5.html"), kSecret);
    // The link is made before `secret` exists and dangles until the next line writes it.
    QVERIFY(QFile::link(top.filePath("secret"), root + "/charts/5.html"));  // out of the root
    Write(top.filePath("secret"), kSecret);
    QVERIFY(QFile::link(root + "/charts/13.html", root + "/charts/6.html"));  // within it
    // Opening a FIFO for reading waits for a writer, so a server that opened it would hang on
    // position 7.
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/charts/7.html").constData(), 0600), 0);
    // A folder named like a chart file must be refused too, not listed or read.
    QVERIFY(QDir(root + "/charts/8.html").exists() || QDir().mkpath(root + "/charts/8.html"));
    QVERIFY(QFile::link(top.filePath("secret"), root + "/reklama.html"));
    ChartServer server(root);
    server.setLogging(false);
    QVERIFY(server.listen());
    // The plain regular file still works, which shows that the refusals below come from the kind
    // of file and not from a broken server.
    QCOMPARE(Get(server.port(), "/charts?position=13").body, kChart13);
    for (const QByteArray target : {"/charts?position=5", "/charts?position=6", "/charts?position=7",
                                    "/charts?position=8", "/reklama.html"}) {
      const RawAnswer answer = Get(server.port(), target);
      QVERIFY2(answer.status == 404, target.constData());
      QVERIFY(!answer.body.contains(kSecret));
    }
    // The folder of the charts a link to another folder: not followed either.
    QVERIFY(QDir(root + "/charts").removeRecursively());
    QVERIFY(QFile::link(top.filePath("elsewhere"), root + "/charts"));
    QCOMPARE(Get(server.port(), "/charts?position=5").status, 404);
  }

  void logLinesCannotForgeTheJournal() {
    // Printable ASCII passes unchanged.
    QCOMPARE(LogSafeLine("GET /charts?position=13 HTTP/1.1"), QByteArray("GET /charts?position=13 HTTP/1.1"));
    // Newline, escape, backslash and non-ASCII bytes become `\xNN` escapes. The backslash becomes
    // `\x5c`, so a literal `\x` in the input cannot pass for an escape.
    QCOMPARE(LogSafeLine("GET\nFAKE-LINE:tevrin[1]:\x1b[2J\\x \xd0\x9f HTTP/1.1"),
             QByteArray("GET\\x0aFAKE-LINE:tevrin[1]:\\x1b[2J\\x5cx \\xd0\\x9f HTTP/1.1"));
    // Sixteen thousand control bytes would expand fourfold; the output stays short and ends on a
    // whole escape followed by an ellipsis.
    const QByteArray longLine = LogSafeLine("GET /" + QByteArray(16000, '\x01') + " HTTP/1.1");
    QVERIFY(longLine.size() <= 203);
    QVERIFY(longLine.endsWith("\\x01..."));
  }

  // Clients that ask for a large chart and never read it hold one chunk each,
  // not the whole file.
  void unreadAnswersHoldAChunkEach() {
    QTemporaryDir top;
    const QString root = top.filePath("site");
    // A 3 MiB chart is far larger than one chunk, so whole-file buffering would show up in
    // `bufferedAnswerBytes`.
    Write(root + "/charts/13.html", QByteArray(3 * 1024 * 1024, 'x'));
    ChartServer server(root);
    server.setLogging(false);
    QVERIFY(server.listen());
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kClients; ++i) {
      auto client = std::make_unique<QTcpSocket>();
      client->setReadBufferSize(1);  // Qt takes no more from the system than the test reads: nothing
      client->connectToHost(QHostAddress::LocalHost, server.port());
      QVERIFY(client->waitForConnected(5000));
      client->write("GET /charts?position=13 HTTP/1.1\r\n\r\n");
      clients.push_back(std::move(client));
    }
    QTest::qWait(500);  // the server has answered all it can
    QCOMPARE(server.openConnections(), kClients);
    // With 20 clients the bound is 20 × `kChunkBytes`, however large the file is.
    QVERIFY2(server.bufferedAnswerBytes() <= kClients * ChartServer::kChunkBytes,
             QByteArray::number(server.bufferedAnswerBytes()).constData());
    // A client that reads gets the whole file.
    QCOMPARE(Get(server.port(), "/charts?position=13").body.size(), 3 * 1024 * 1024);
  }

  // Idle connections beyond the cap: the longest idle goes, and a scan is served at once.
  void idleConnectionsCannotHoldTheServer() {
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Opens 40 connections more than `kMaxConnections`, each left idle with no request.
    for (int i = 0; i < ChartServer::kMaxConnections + 40; ++i) {
      idle.push_back(std::make_unique<QTcpSocket>());
      idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
      // The server accepts in this thread's event loop, its backlog is short.
      QTRY_COMPARE_WITH_TIMEOUT(idle.back()->state(), QAbstractSocket::ConnectedState, 10000);
    }
    // The server closes the excess, so the count settles exactly at the cap.
    QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == ChartServer::kMaxConnections, 10000);
    QElapsedTimer took;
    took.start();
    QCOMPARE(Get(server.port(), "/charts?position=13").body, kChart13);
    // Two seconds is the bound for the scan to be served despite the full set of idle connections.
    QVERIFY(took.elapsed() < 2000);
    // The oldest were dropped, the newest kept.
    QTRY_COMPARE(idle.front()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(idle.back()->state(), QAbstractSocket::ConnectedState);
  }

  // Out of descriptors the answer is "come back", not "not found".
  void outOfDescriptorsAnswers503() {
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(client.waitForConnected(5000));
    QByteArray data;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { data += client.readAll(); });
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    QTRY_COMPARE(server.openConnections(), 1);  // accepted before the limit comes down
    // `dup` returns the lowest free descriptor number. For example, with 0–9 in use it returns 10,
    // and a soft limit of 10 then leaves no descriptor the server could open.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree > 0);
    ::close(lowestFree);
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);  // no descriptor left: the chart cannot open
    client.write("GET /charts?position=13 HTTP/1.1\r\n\r\n");
    const bool answered = QTest::qWaitFor([&] { return data.contains("\r\n\r\n"); }, 10000);
    // The limit is restored before any check, since a failing `QVERIFY` returns at once and would
    // leave the process starved of descriptors.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(answered);
    QVERIFY2(data.startsWith("HTTP/1.1 503 "), data.left(40).constData());
    QVERIFY(data.contains("\r\nRetry-After: 1\r\n"));
    // With descriptors back, the same server answers normally again.
    QCOMPARE(Get(server.port(), "/charts?position=13").body, kChart13);
  }

  void activationSocketIsTakenOnlyWhenItIsForThisProcess() {
    // The first argument must be exactly the decimal number given third and the second a positive
    // count. The first passed descriptor, 3, is returned; anything else gives -1, including
    // trailing junk such as `4242x`.
    QCOMPARE(ActivatedSocket("4242", "1", 4242), qintptr(3));
    QCOMPARE(ActivatedSocket("4242", "2", 4242), qintptr(3));   // only the first is served
    QCOMPARE(ActivatedSocket("4243", "1", 4242), qintptr(-1));  // meant for another process
    QCOMPARE(ActivatedSocket("4242", "0", 4242), qintptr(-1));
    QCOMPARE(ActivatedSocket("", "1", 4242), qintptr(-1));
    QCOMPARE(ActivatedSocket("4242", "", 4242), qintptr(-1));
    QCOMPARE(ActivatedSocket("4242x", "1", 4242), qintptr(-1));
  }

  void servesAHandedOverSocket() {
    quint16 port = 0;
    const int fd = RawListeningSocket(&port);
    QVERIFY(fd >= 0);
    ChartServer server(root_);
    server.setLogging(false);
    // `adopt` takes a descriptor that is already listening, and `port()` then reports the kernel's
    // choice.
    QVERIFY(server.adopt(fd));
    QCOMPARE(server.port(), port);
    const RawAnswer answer = Get(port, "/charts?position=13");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, kChart13);
  }

  void idleOnlyOnceTheLastConnectionHasEnded() {
    ChartServer server(root_);
    server.setLogging(false);
    QVERIFY(server.listen());
    QSignalSpy idle(&server, &ChartServer::idle);
    // A client that holds its connection open keeps the server, however long it takes.
    QTcpSocket holder;
    holder.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(holder.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 10000);  // the server has taken it
    // The timeout is set only after the holder is counted, so the idle timer cannot fire before
    // that.
    server.setIdleTimeout(100);
    QCOMPARE(Get(server.port(), "/reklama.html").status, 200);
    // Six times the timeout passes with no `idle` signal while the holder stays open.
    QTest::qWait(600);
    QCOMPARE(idle.size(), 0);
    holder.disconnectFromHost();
    QVERIFY(idle.wait(10000));
    QCOMPARE(idle.size(), 1);
  }

  void executableTakesTheSocketSystemdPasses() {
    const QString exe = QStringLiteral(TEVRIN_BINARY_DIR "/cli/chartserver/tevrin-chart-server");
    const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
    if (activate.isEmpty()) QSKIP("systemd-socket-activate is missing: run tools/install-deps.sh");
    quint16 port = 0;
    {
      // Finds a free port and releases it when the block ends, so `systemd-socket-activate` can
      // bind it.
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      port = probe.serverPort();
    }
    // The port named on the command line is taken: the server must serve the one it was given.
    QTcpServer holder;
    // Occupies the port passed as `--port`, so a download can succeed only through the handed-over
    // socket.
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.start(activate, {"-l", QString("127.0.0.1:%1").arg(port), exe, "--port",
                             QString::number(holder.serverPort()), "--root", root_, "--idle-exit", "1"});
    QVERIFY(process.waitForStarted(10000));
    QTemporaryDir dir;
    // Retried for up to ten seconds, because the activator may not be accepting yet when the
    // process has just started.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return DownloadToFile(QString("http://127.0.0.1:%1/charts?position=13").arg(port),
                                dir.filePath("cache.txt"), nullptr);
        },
        10000));
    QCOMPARE(ReadAll(dir.filePath("cache.txt")), kChart13);
    // Idle for its second, it ends by itself, and cleanly.
    QVERIFY(process.waitForFinished(20000));
    // `--idle-exit 1` makes it stop after one idle second, with a normal exit and code 0.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }

  void executableServesAndReportsATakenPort() {
    const QString exe = QStringLiteral(TEVRIN_BINARY_DIR "/cli/chartserver/tevrin-chart-server");
    QVERIFY2(QFileInfo(exe).isExecutable(), qPrintable(exe));

    QProcess process;
    // Port 0 lets the server choose, and it prints the chosen address on its first output line.
    process.start(exe, {"--port", "0", "--root", root_});
    QVERIFY(process.waitForStarted(10000));
    QByteArray line;
    QVERIFY(QTest::qWaitFor(
        [&] {
          line += process.readAllStandardOutput();
          return line.contains('\n');
        },
        10000));
    QVERIFY2(line.startsWith("listening on http://127.0.0.1:"), line.constData());
    const QString base = QString::fromLatin1(line.mid(13).trimmed());
    QTemporaryDir dir;
    QVERIFY(DownloadToFile(base + "/charts?position=356", dir.filePath("cache.txt"), nullptr));
    QCOMPARE(ReadAll(dir.filePath("cache.txt")), kChart356);
    QByteArray log;
    QVERIFY(QTest::qWaitFor(
        [&] {
          log += process.readAllStandardError();
          // The request line is logged on standard error, unescaped because it is plain ASCII.
          return log.contains("GET /charts?position=356 HTTP/1.1");
        },
        10000));
    process.kill();
    process.waitForFinished(10000);

    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    QProcess second;
    // The port is held by `holder`, so the second process must fail with a non-zero code and a
    // message that names the address.
    second.start(exe, {"--port", QString::number(holder.serverPort()), "--root", root_});
    QVERIFY(second.waitForFinished(10000));
    QVERIFY(second.exitCode() != 0);
    QVERIFY(second.readAllStandardError().contains("cannot listen on 127.0.0.1:" +
                                                   QByteArray::number(holder.serverPort())));
  }
};

QTEST_GUILESS_MAIN(TstChartServer)
#include "tst_chartserver.moc"
