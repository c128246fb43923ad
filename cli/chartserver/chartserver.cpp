#include "chartserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace tevrin {
namespace {
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr int kMaxPositionDigits = 4;
constexpr int kRetryAcceptMs = 100;

QByteArray Headers(const QByteArray& status, qint64 length, const QByteArray& extraHeaders = {}) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(length) +
         "\r\n" + extraHeaders + "Connection: close\r\n\r\n";
}

QByteArray Response(const QByteArray& status, const QByteArray& body, bool withBody,
                    const QByteArray& extraHeaders = {}) {
  QByteArray out = Headers(status, body.size(), extraHeaders);
  if (withBody) out += body;
  return out;
}

QByteArray ErrorPage(const QByteArray& status) {
  return "<html><body><h1>" + status + "</h1></body></html>\n";
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }
}  // namespace

struct ChartServer::Connection {
  QByteArray request;
  bool answered = false;
  QFile file;                  // the answer's body still to send, if any
  qint64 left = 0;             // bytes of it
  QElapsedTimer lastHeard;     // the last byte from or to the client
  QTimer* deadline = nullptr;  // the socket's child: it may end the socket from its own signal
};

ChartServer::ChartServer(QString rootDir, QObject* parent) : QObject(parent), root_(std::move(rootDir)) {
  connect(&server_, &QTcpServer::newConnection, this, &ChartServer::onConnection);
  connect(&server_, &QTcpServer::acceptError, this, &ChartServer::onAcceptError);
  idle_.setSingleShot(true);
  connect(&idle_, &QTimer::timeout, this, [this] {
    if (openConnections_ == 0 && !server_.hasPendingConnections()) emit idle();
  });
}

ChartServer::~ChartServer() {
  server_.close();
  // The sockets die with the server; their signals must not reach this half-destroyed object.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->disconnect(this);
  qDeleteAll(connections_);
}

bool ChartServer::listen(quint16 port, const QHostAddress& address) { return server_.listen(address, port); }

bool ChartServer::adopt(qintptr listeningSocket) { return server_.setSocketDescriptor(listeningSocket); }

void ChartServer::setIdleTimeout(int ms) {
  idle_.setInterval(ms);
  if (ms > 0 && openConnections_ == 0) idle_.start();
  else idle_.stop();
}

QString ChartServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

qint64 ChartServer::bufferedAnswerBytes() const {
  qint64 bytes = 0;
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) bytes += it.key()->bytesToWrite();
  return bytes;
}

// Out of descriptors Qt stops accepting: room is made and accepting goes on.
void ChartServer::onAcceptError() {
  makeRoom();
  QTimer::singleShot(kRetryAcceptMs, this, [this] { server_.resumeAccepting(); });
}

// Out of descriptors: half the connections waiting for a head go.
void ChartServer::makeRoom() { dropLongestIdle(std::max(1, int(connections_.size()) / 2)); }

// Connections still waiting for their request's head, the longest idle first.
void ChartServer::dropLongestIdle(int count) {
  QList<QPair<qint64, QTcpSocket*>> waiting;
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it)
    if (!it.value()->answered) waiting.append({it.value()->lastHeard.elapsed(), it.key()});
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int i = 0; i < count && i < waiting.size(); ++i) waiting[i].second->abort();
}

void ChartServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (connections_.size() >= kMaxConnections) dropLongestIdle(1);
    auto* connection = new Connection;
    connection->lastHeard.start();
    connections_.insert(socket, connection);
    ++openConnections_;
    idle_.stop();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sendMore(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      delete connections_.take(socket);
      socket->deleteLater();
      // The idle time counts from the end of the last connection.
      if (--openConnections_ == 0 && idle_.interval() > 0) idle_.start();
    });
    // A client that connects and says nothing, or stops reading its answer,
    // does not keep a socket.
    connection->deadline = new QTimer(socket);
    connection->deadline->setSingleShot(true);
    connect(connection->deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connection->deadline->start(kHeadDeadlineMs);
  }
}

void ChartServer::onReadyRead(QTcpSocket* socket) {
  Connection* connection = connections_.value(socket);
  if (!connection || connection->answered) {
    socket->readAll();  // already answered; the rest of the request is of no interest
    return;
  }
  connection->lastHeard.restart();
  connection->request += socket->readAll();
  const QByteArray& data = connection->request;
  const qsizetype lineEnd = data.indexOf("\r\n");
  if (data.indexOf("\r\n\r\n") < 0) {
    if (data.size() > kMaxRequestBytes) {
      connection->answered = true;
      socket->write(Response("431 Request Header Fields Too Large", ErrorPage("431"), true));
      socket->disconnectFromHost();
    }
    return;
  }
  const QByteArray line = data.left(lineEnd);
  connection->answered = true;
  connection->request.clear();
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
    socket->write(Response("400 Bad Request", ErrorPage("400"), true));
    socket->disconnectFromHost();
    return;
  }
  if (logging_) {
    std::fprintf(stderr, "%s\n", LogSafeLine(line).constData());
    std::fflush(stderr);
  }
  answer(socket, parts[0], parts[1]);
  emit requestServed(QString::fromLatin1(parts[1]));
}

void ChartServer::answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target) {
  const bool head = method == "HEAD";
  if (method != "GET" && !head) {
    socket->write(Response("405 Method Not Allowed", ErrorPage("405"), true, "Allow: GET, HEAD\r\n"));
    socket->disconnectFromHost();
    return;
  }
  const QStringList path = fileFor(target);
  const int fd = path.isEmpty() ? -1 : OpenRegularFileUnder(root_, path);
  if (fd < 0) {
    if (!path.isEmpty() && OutOfDescriptors(errno)) {
      // The chart exists as far as anyone knows: come back, rather than "not found".
      makeRoom();
      socket->write(Response("503 Service Unavailable", ErrorPage("503"), !head, "Retry-After: 1\r\n"));
    } else {
      socket->write(Response("404 Not Found", ErrorPage("404"), !head));
    }
    socket->disconnectFromHost();
    return;
  }
  Connection* connection = connections_.value(socket);
  if (!connection->file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    socket->write(Response("404 Not Found", ErrorPage("404"), !head));
    socket->disconnectFromHost();
    return;
  }
  connection->left = connection->file.size();
  socket->write(Headers("200 OK", connection->left));
  if (head) connection->left = 0;
  sendMore(socket);
}

// The next chunk of an answer once the client has taken most of the last one:
// a client that does not read holds one chunk, not the whole file.
void ChartServer::sendMore(QTcpSocket* socket) {
  Connection* connection = connections_.value(socket);
  if (!connection || !connection->answered) return;
  connection->lastHeard.restart();
  connection->deadline->start(kStalledAnswerMs);
  if (!connection->file.isOpen()) return;
  if (socket->bytesToWrite() > kChunkBytes / 2) return;
  if (connection->left > 0) {
    const QByteArray chunk = connection->file.read(std::min(connection->left, kChunkBytes));
    if (chunk.isEmpty()) {
      socket->abort();  // the file shrank under us: the client sees a short answer
      return;
    }
    connection->left -= chunk.size();
    socket->write(chunk);
  }
  if (connection->left == 0) {
    connection->file.close();
    socket->disconnectFromHost();
  }
}

// The file a request target names, as components under the root, or none. Only the three routes exist;
// nothing of the target becomes part of a path except a decimal number.
QStringList ChartServer::fileFor(const QByteArray& target) const {
  const qsizetype q = target.indexOf('?');
  const QByteArray rawPath = q < 0 ? target : target.left(q);
  const QByteArray rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
  const QByteArray path = QByteArray::fromPercentEncoding(rawPath);
  if (path == "/" && rawQuery.isEmpty()) return {QStringLiteral("index.html")};
  if (path == "/reklama.html" && rawQuery.isEmpty()) return {QStringLiteral("reklama.html")};
  if (path != "/charts") return {};
  const QUrlQuery query(QString::fromLatin1(rawQuery));
  const auto items = query.queryItems(QUrl::FullyDecoded);
  if (items.size() != 1 || items[0].first != QLatin1String("position")) return {};
  const QString digits = items[0].second;
  if (digits.isEmpty() || digits.size() > kMaxPositionDigits) return {};
  for (QChar ch : digits)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return {};
  return {QStringLiteral("charts"), QStringLiteral("%1.html").arg(digits.toInt())};
}

int OpenRegularFileUnder(const QString& root, const QStringList& components) {
  int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  for (qsizetype i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    // O_NONBLOCK: a FIFO planted in the root must not hold the server.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    const int next = ::openat(dir, QFile::encodeName(components[i]).constData(), flags);
    const int error = errno;
    ::close(dir);
    if (next < 0) {
      errno = error;
      return -1;
    }
    dir = next;
  }
  struct stat info {};
  if (::fstat(dir, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(dir);
    errno = EINVAL;
    return -1;
  }
  return dir;
}

QByteArray LogSafeLine(const QByteArray& line, qsizetype maxBytes) {
  QByteArray out;
  out.reserve(std::min(line.size(), maxBytes) + 8);
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    const QByteArray piece = byte >= 0x20 && byte < 0x7f && byte != '\\'
                                 ? QByteArray(1, c)
                                 : "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    if (out.size() + piece.size() > maxBytes) return out + "...";
    out += piece;
  }
  return out;
}

qintptr ActivatedSocket(const QByteArray& listenPid, const QByteArray& listenFds, qint64 pid) {
  constexpr qintptr kFirstPassedSocket = 3;  // after standard input, output and error
  bool pidOk = false;
  bool countOk = false;
  const qint64 forPid = listenPid.toLongLong(&pidOk);
  const int count = listenFds.toInt(&countOk);
  if (!pidOk || !countOk || forPid != pid || count < 1) return -1;
  return kFirstPassedSocket;
}

qintptr TakeActivatedSocket() {
  const qintptr fd = ActivatedSocket(qgetenv("LISTEN_PID"), qgetenv("LISTEN_FDS"), getpid());
  qunsetenv("LISTEN_PID");
  qunsetenv("LISTEN_FDS");
  qunsetenv("LISTEN_FDNAMES");
  if (fd < 0) return -1;
  // Only a listening stream socket will do.
  struct stat info {};
  int listening = 0;
  socklen_t size = sizeof listening;
  if (fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(int(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
    return -1;
  fcntl(int(fd), F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace tevrin
