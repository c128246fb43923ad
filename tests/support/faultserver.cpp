/*
 * Local HTTP servers for tests that misbehave on purpose. FaultServer answers each connection once
 * the request header is complete, with a response chosen by its Mode, but the path /ok is served
 * normally. Body modes send body_ in chunks through step, which reschedules itself by timer or,
 * when hold_ is set, waits for release permits. The connection then ends as the mode says: a
 * close, a stall, a short close or a reset. Per-connection progress lives in a Connection keyed by
 * socket in connections_ and is removed on disconnect. DrippingSite serves fixed pages by path
 * prefix and drips piece_ on any other path.
 */
#include "faultserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace tevrin::test {

// answered makes later reads only accumulate. cutPending gives the short and reset modes one more
// scheduled step between the last byte and cut.
struct FaultServer::Connection {
  QByteArray request;
  bool answered = false;
  Mode mode = Mode::Ok;
  qint64 offset = 0;  // body bytes sent
  qint64 end = 0;     // body bytes to send before the ending of the mode
  // Bytes per write, set by startBody so the body goes out in about chunks_ writes.
  qint64 chunk = 1;
  bool cutPending = false;
};

FaultServer::FaultServer(Mode mode, QObject* parent) : QObject(parent), mode_(mode) {
  setBodySize(10000);
  connect(&server_, &QTcpServer::newConnection, this, &FaultServer::onConnection);
}

FaultServer::~FaultServer() {
  server_.close();
  // The sockets die with the server; their signals must not reach this half-destroyed object.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->disconnect(this);
  // The Connection records are owned here; the sockets are children of server_.
  qDeleteAll(connections_);
}

bool FaultServer::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 FaultServer::port() const { return server_.serverPort(); }

QString FaultServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void FaultServer::setBodySize(qint64 bytes) {
  // Printable and position-dependent, so a lost, doubled or shifted piece shows up in a comparison.
  body_.resize(bytes);
  // Indexes 0, 1 and 2 give A, H and O; at index 26 the i / 26 term adds one, so (182 + 1) % 26
  // gives B.
  for (qint64 i = 0; i < bytes; ++i) body_[i] = char('A' + (i * 7 + i / 26) % 26);
}

// Each call lets one held step continue. A release made before any step waits is kept as a permit.
void FaultServer::release() {
  ++permits_;
  drainReleases();
}

// Binds a free local port and closes it, so nothing listens there on return. Returns 0 if no port
// could be bound.
quint16 FaultServer::ClosedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

void FaultServer::onConnection() {
  // Loops because one newConnection signal can stand for several pending sockets.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connections_.insert(socket, new Connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // take removes the entry, so later step and onReadyRead calls find no record and stop.
      delete connections_.take(socket);
      socket->deleteLater();
    });
  }
}

void FaultServer::onReadyRead(QTcpSocket* socket) {
  Connection* c = connections_.value(socket);
  if (!c) return;
  c->request += socket->readAll();
  if (c->answered) return;
  const qsizetype headerEnd = c->request.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  c->answered = true;
  // The path is the second space-separated word, so "GET /a HTTP/1.1" gives /a. A request line
  // without a space gives an empty path.
  const QList<QByteArray> requestLine = c->request.left(c->request.indexOf("\r\n")).split(' ');
  const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
  paths_ << path;
  respond(socket, path);
}

void FaultServer::sendSimple(QTcpSocket* socket, const QByteArray& statusLine, const QByteArray& extraHeaders,
                             const QByteArray& body) {
  socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Type: text/html; charset=utf-8\r\n" + extraHeaders +
                "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                body);
  socket->disconnectFromHost();
}

void FaultServer::respond(QTcpSocket* socket, const QString& path) {
  // /ok ignores the mode, so the Redirect mode lands on a working page.
  const Mode mode = path == QLatin1String("/ok") ? Mode::Ok : mode_;
  switch (mode) {
    case Mode::NotFound:
      sendSimple(socket, "404 Not Found", {}, "<html><body>not found</body></html>");
      return;
    case Mode::ServerError:
      sendSimple(socket, "500 Internal Server Error", {}, "<html><body>broken</body></html>");
      return;
    case Mode::RedirectLoop:
      // Points back at the same URL, so a client that follows redirects never reaches a body.
      sendSimple(socket, "302 Found", "Location: " + url(path).toLatin1() + "\r\n", {});
      return;
    case Mode::Redirect:
      sendSimple(socket, "302 Found", "Location: /ok\r\n", "<html><body>moved</body></html>");
      return;
    case Mode::NoResponse: return;
    case Mode::ShortBody:
    case Mode::ResetMidBody:
    case Mode::Stall: startBody(socket, body_.size() / 2, mode); return;
    case Mode::Ok:
    case Mode::Oversized: startBody(socket, body_.size(), mode); return;
    case Mode::Endless:
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
          "Transfer-Encoding: chunked\r\n\r\n");
      // Each bytesWritten signal tops the queue up again, so the stream goes on for as long as the
      // client reads.
      connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { streamEndlessly(socket); });
      streamEndlessly(socket);
      return;
  }
}

void FaultServer::streamEndlessly(QTcpSocket* socket) {
  // Only as much ahead as the socket takes, so the server's own memory stays small.
  static const QByteArray piece =
      QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
  // Keeps at most about four pieces queued, and stops once the socket leaves the connected state.
  while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * piece.size())
    socket->write(piece);
}

void FaultServer::startBody(QTcpSocket* socket, qint64 bytesToSend, Mode mode) {
  Connection* c = connections_.value(socket);
  c->mode = mode;
  c->end = bytesToSend;
  // Rounded up: 5000 bytes with chunks_ = 3 gives writes of 1667, 1667 and 1666. The floor of 1
  // keeps an empty body from a zero chunk.
  c->chunk = qMax<qint64>(1, (bytesToSend + chunks_ - 1) / chunks_);
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
  // The length announced is always the full body, so the short, reset and stall modes send fewer
  // bytes than announced.
  if (sendLength_) head += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  step(socket);
}

void FaultServer::step(QTcpSocket* socket) {
  Connection* c = connections_.value(socket);
  if (!c) return;
  if (c->offset < c->end) {
    const qint64 n = qMin(c->chunk, c->end - c->offset);
    c->offset += n;
    socket->write(body_.mid(c->offset - n, n));
    // A client that has given up closes the connection; flushing then drops `c` with it.
    socket->flush();
    c = connections_.value(socket);
    if (!c) return;
    if (c->offset < c->end) {
      scheduleStep(socket);
      return;
    }
  }
  switch (c->mode) {
    case Mode::Stall: return;  // say nothing more, keep the connection open
    case Mode::ShortBody:
    case Mode::ResetMidBody:
      // The first arrival only schedules one more step, so the cut comes one delay after the last
      // byte rather than right after it.
      if (!c->cutPending) {
        c->cutPending = true;
        scheduleStep(socket);
      } else {
        cut(socket, c->mode);
      }
      return;
    // Ok and Oversized end with an orderly close once the whole body is written.
    default: socket->disconnectFromHost(); return;
  }
}

void FaultServer::scheduleStep(QTcpSocket* socket) {
  if (hold_) {
    waiting_ << QPointer<QTcpSocket>(socket);
    drainReleases();
  } else {
    // The socket is the timer's context, so the step is dropped if the socket is deleted first.
    QTimer::singleShot(chunkDelayMs_, socket, [this, socket] { step(socket); });
  }
}

void FaultServer::cut(QTcpSocket* socket, Mode mode) {
  // What was written must reach the client before the connection goes.
  if (socket->bytesToWrite() > 0) {
    socket->flush();
    // Polls every 5 ms until the write buffer is empty.
    QTimer::singleShot(5, socket, [this, socket, mode] { cut(socket, mode); });
    return;
  }
  if (mode == Mode::ResetMidBody) {
    // A zero linger makes the close send RST instead of FIN.
    struct linger hard = {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
  } else {
    socket->disconnectFromHost();
  }
}

void FaultServer::drainReleases() {
  // Waiters are served first in, first out, and sockets deleted since they queued are skipped
  // without using a permit.
  while (permits_ > 0 && !waiting_.isEmpty()) {
    QPointer<QTcpSocket> socket = waiting_.takeFirst();
    if (!socket) continue;
    --permits_;
    // Queued through the event loop, so step never runs inside release or scheduleStep.
    QTimer::singleShot(0, socket.data(), [this, s = socket.data()] { step(s); });
  }
}

DrippingSite::DrippingSite(QByteArray dripPiece, QObject* parent)
    : QObject(parent), piece_(std::move(dripPiece)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void DrippingSite::setPage(const QByteArray& pathPrefix, const QByteArray& page) {
  // Prefixes are tried in the order added, so an earlier, shorter prefix wins over a later, longer
  // one.
  pages_.append({pathPrefix, page});
}

bool DrippingSite::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

QString DrippingSite::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

void DrippingSite::answer(QTcpSocket* socket) {
  const QByteArray request = socket->readAll();
  // Each readyRead is taken as a whole request, and a read that does not begin with "GET " gets no
  // answer.
  if (!request.startsWith("GET ")) return;
  // The path runs from after "GET " to the next space, so "GET /p/1 HTTP/1.1" gives /p/1.
  const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
  for (const auto& [prefix, page] : pages_) {
    if (!path.startsWith(prefix)) continue;
    ++pageRequests_[prefix];
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
    socket->disconnectFromHost();
    return;
  }
  // Any other path announces 10000000 bytes and gets piece_ every 50 ms. The timer is the socket's
  // child, so it stops when the socket is deleted.
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n");
  auto* drip = new QTimer(socket);
  connect(drip, &QTimer::timeout, socket, [this, socket] {
    socket->write(piece_);
    drippedBytes_ += piece_.size();
  });
  drip->start(50);
}

}  // namespace tevrin::test
