#pragma once
#include <QStringList>

namespace tevrin::cli {

// Runs one command line (arguments without the program name). Output goes to
// stdout, errors to stderr one line each.
int RunCommandLine(const QStringList& arguments);

}  // namespace tevrin::cli
