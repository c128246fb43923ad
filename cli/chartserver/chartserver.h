#pragma once
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace tevrin {

// Serves a folder of pages the way the tool expects the chart site and the maker's site to:
//   GET /charts?position=N  -> ROOT/charts/N.html
//   GET /reklama.html       -> ROOT/reklama.html
//   GET /                   -> ROOT/index.html
// and 404 for anything else. The routes are fixed and the position must be a plain decimal number, so no
// request can name a file outside these, and only a regular file reached without a symbolic link is served.
// One request per connection; each request line goes to stderr, its control characters escaped. One
// machine's users share the server, so no client can hold it: a request's head has a deadline, idle
// connections are capped (the longest idle goes first), an answer is sent a chunk at a time as the client
// reads it, and a server out of descriptors answers 503 rather than a wrong 404.
class ChartServer : public QObject {
  Q_OBJECT
 public:
  explicit ChartServer(QString rootDir, QObject* parent = nullptr);
  ~ChartServer() override;

  bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
  // Serves a socket that is already listening, handed over by whoever started the server.
  bool adopt(qintptr listeningSocket);
  // Emits idle() once no connection has been open for `ms` (0: never).
  void setIdleTimeout(int ms);
  quint16 port() const { return server_.serverPort(); }
  QString baseUrl() const;  // "http://127.0.0.1:PORT"
  QString errorString() const { return server_.errorString(); }
  void setLogging(bool on) { logging_ = on; }
  int openConnections() const { return openConnections_; }
  // Answer bytes read from files and not yet taken by the clients' sockets; bounded by a chunk a client.
  qint64 bufferedAnswerBytes() const;

  static constexpr int kHeadDeadlineMs = 5000;    // a request's head arrives within this
  static constexpr int kStalledAnswerMs = 10000;  // an answer the client stops reading is dropped after this
  static constexpr int kMaxConnections = 256;     // more: the longest idle waiting for a head is dropped
  static constexpr qint64 kChunkBytes = 64 * 1024;

 signals:
  // The request target as sent ("/charts?position=13"), after the answer was written.
  void requestServed(const QString& path);
  void idle();

 private:
  void onConnection();
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target);
  QStringList fileFor(const QByteArray& target) const;  // the path under the root, by components

  QString root_;
  QTcpServer server_;
  struct Connection;
  void dropLongestIdle(int count);
  void makeRoom();
  void sendMore(QTcpSocket* socket);
  void onAcceptError();

  QHash<QTcpSocket*, Connection*> connections_;
  bool logging_ = true;
  int openConnections_ = 0;
  QTimer idle_;
};

// The listening socket systemd's socket activation hands to this process: descriptor 3 when LISTEN_PID
// names `pid` and LISTEN_FDS counts at least one, else -1. Only the first socket is used.
qintptr ActivatedSocket(const QByteArray& listenPid, const QByteArray& listenFds, qint64 pid);
// The same for this process, from its environment. The variables are removed, as they are meant for this
// process alone, and the socket is kept from programs it starts.
qintptr TakeActivatedSocket();

// A request line as it may go to the journal: control characters and bytes outside ASCII escaped (\xHH),
// at most `maxBytes` of it, so that no client can forge a line or a terminal sequence.
QByteArray LogSafeLine(const QByteArray& line, qsizetype maxBytes = 200);

// Opens the regular file at `components` under `root` for reading without following any symbolic link:
// each component is opened relative to the one before it. -1 with errno set otherwise (ELOOP or ENOTDIR
// for a link, EINVAL for a file that is not regular: a FIFO, a device).
int OpenRegularFileUnder(const QString& root, const QStringList& components);

}  // namespace tevrin
