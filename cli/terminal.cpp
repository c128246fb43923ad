/*
 * Output helpers that go quiet once a stop is recorded. WriteOut turns a reader that has gone into
 * a recorded SIGPIPE, so the run stops as on that signal.
 */
#include "cli/terminal.h"

#include "base/stopsignals.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace tevrin::cli {

bool Stopping() { return StopSignals::received() != 0; }

void PrintError(const QString& text) {
  if (Stopping()) return;
  std::fprintf(stderr, "tevrin-cli: %s\n", OneLine(text).toUtf8().constData());
  std::fflush(stderr);
}

void WriteOut(const QByteArray& bytes) {
  if (Stopping()) return;
  // A short write or a failed flush both count; only EPIPE records the stop.
  if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
          static_cast<size_t>(bytes.size()) ||
      std::fflush(stdout) != 0) {
    if (errno == EPIPE) StopSignals::notice(SIGPIPE);
  }
}

bool IsTerminal(FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

QString OneLine(const QString& text) { return text.simplified(); }

// "a\tb\nc" becomes "a b c".
QString Cell(QString text) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

}  // namespace tevrin::cli
