/*
 * Starts a dbus-daemon for one test, with a generated session configuration that listens in the
 * given directory, and returns the bus address it prints, or an empty string when none arrives.
 */
#include "testsupport.h"

#include <QDir>

namespace tevrin::test {

QString StartPrivateBus(QProcess& daemon, const QString& dir) {
  const QString config = QDir(dir).filePath("bus.conf");
  WriteBytes(config, QString("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                             "<auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>")
                         .arg(dir)
                         .toUtf8());
  daemon.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config});
  if (!daemon.waitForStarted(10000)) qWarning("dbus-daemon (package dbus-daemon) is needed");
  // A daemon that failed to start only logs a warning; this wait then runs out after ten seconds
  // and the result is empty.
  if (!WaitInEventLoop([&] { return daemon.canReadLine(); }, 10000)) return {};
  return QString::fromUtf8(daemon.readLine()).trimmed();
}

}  // namespace tevrin::test
