#pragma once
#include "scan/download.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace tevrin::cli {

// An error that ends the command: its one line goes to stderr, exit status 2.
struct CliFailure {
  QString text;
};

// Once the run is stopping (a signal, a closed output) nothing more is said:
// what failed then failed because of the stop.
bool Stopping();
// "tevrin-cli: " and the text on one line, to stderr.
void PrintError(const QString& text);
// Written out at once: a reader that has gone (`| head -c 1`) stops the run
// as SIGPIPE would, which Qt's network code leaves ignored.
void WriteOut(const QByteArray& bytes);
bool IsTerminal(FILE* stream);

// A message of the window as one stderr line: its "\r" breaks and indents
// collapse into single spaces.
QString OneLine(const QString& text);
// One row, one line: a tab or break inside a cell becomes a space.
QString Cell(QString text);

// The status line of the progress window, rewritten in place on a terminal.
class TerminalProgress final : public IBindStatusCallback {
 public:
  void OnStartBinding() override { show(0); }
  void OnProgress(qint64 bytesReceived) override { show(bytesReceived); }
  void OnStopBinding() override {
    if (shown_) std::fputc('\n', stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  void show(qint64 bytes) {
    std::fprintf(stderr, "\r%s",
                 DownloadStatusText(bytes, ChartUrlIndex, ChartUrlCount).toUtf8().constData());
    std::fflush(stderr);
    shown_ = true;
  }
  bool shown_ = false;
};

}  // namespace tevrin::cli
