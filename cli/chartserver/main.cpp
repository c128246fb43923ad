// tevrin-chart-server [--port N] [--root DIR] [--idle-exit SECONDS]: serves the chart pages and the banner
// page on 127.0.0.1, or on the socket systemd's socket activation hands it.
#include "chartserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {
// The sample site: installed under share/tevrin/site beside bin/, else the
// source tree this server was built from.
QString DefaultRoot() {
  // The program's own folder plus the build-time relative folder, with QDir::cleanPath folding any
  // ".." steps; only a path that is a directory right now wins, otherwise the source tree's
  // testdata/site is the default.
  QString installed =
      QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TEVRIN_SITE_RELDIR));
  if (QFileInfo(installed).isDir()) return installed;
  return QStringLiteral(TEVRIN_SOURCE_DIR "/testdata/site");
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tevrin-chart-server"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TEVRIN_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serves the chart site and the banner page on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"),
                                      QStringLiteral("Port to listen on (default 8399)."),
                                      QStringLiteral("N"), QStringLiteral("8399"));
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder with the pages."),
                                      QStringLiteral("DIR"), DefaultRoot());
  const QCommandLineOption idleOption(QStringLiteral("idle-exit"),
                                      QStringLiteral("End after SECONDS without a connection (0: never)."),
                                      QStringLiteral("SECONDS"), QStringLiteral("0"));
  parser.addOption(portOption);
  parser.addOption(rootOption);
  parser.addOption(idleOption);
  parser.process(app);

  bool numeric = false;
  // toUInt fails on text such as "80a" or "-1", and a value above 65535 is refused before the
  // later quint16 cast could wrap it; bad arguments end with status 2, a server that cannot serve
  // with 1.
  const uint port = parser.value(portOption).toUInt(&numeric);
  if (!numeric || port > 65535) {
    std::fprintf(stderr, "tevrin-chart-server: invalid port \"%s\"\n", qPrintable(parser.value(portOption)));
    return 2;
  }
  // One day at most: 86400 seconds times 1000 is 86,400,000 ms, well inside int, so the conversion
  // for setIdleTimeout cannot overflow.
  constexpr uint kMaxIdleSeconds = 24 * 3600;
  const uint idleSeconds = parser.value(idleOption).toUInt(&numeric);
  if (!numeric || idleSeconds > kMaxIdleSeconds) {
    std::fprintf(stderr, "tevrin-chart-server: invalid idle time \"%s\"\n",
                 qPrintable(parser.value(idleOption)));
    return 2;
  }
  // A relative --root is resolved against the current directory here, so the server holds an
  // absolute path.
  const QString root = QDir(parser.value(rootOption)).absolutePath();
  if (!QFileInfo(root).isDir()) {
    std::fprintf(stderr, "tevrin-chart-server: no such folder: %s\n", qPrintable(root));
    return 2;
  }

  tevrin::ChartServer server(root);
  // Started by systemd for its socket: the port is systemd's, --port does not apply.
  const qintptr activated = tevrin::TakeActivatedSocket();
  if (activated >= 0) {
    if (!server.adopt(activated)) {
      std::fprintf(stderr, "tevrin-chart-server: cannot serve the socket systemd passed: %s\n",
                   qPrintable(server.errorString()));
      return 1;
    }
  } else if (!server.listen(quint16(port))) {
    std::fprintf(stderr, "tevrin-chart-server: cannot listen on 127.0.0.1:%u: %s\n", port,
                 qPrintable(server.errorString()));
    return 1;
  }
  // The signal is connected before the timeout is set, since setIdleTimeout may start the timer at
  // once; idle ends the event loop with status 0, and 0 seconds never starts the timer.
  QObject::connect(&server, &tevrin::ChartServer::idle, &app, [] { QCoreApplication::exit(0); });
  server.setIdleTimeout(int(idleSeconds) * 1000);
  // The line is flushed at once so a process reading the pipe learns the address before any
  // request is served.
  std::printf("listening on %s\n", qPrintable(server.baseUrl()));
  std::fflush(stdout);
  return app.exec();
}
