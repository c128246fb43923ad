/*
 * Returns the exit status, or flushes stdio and exits immediately while proxy look-ups still run.
 */
#include "scan/processexit.h"

#include "scan/download.h"

#include <unistd.h>

#include <cstdio>

namespace tevrin {

int ExitStatusAfterLookUps(int status) {
  if (ProxyLookUpsRunning() > 0) {
    std::fflush(nullptr);
    ::_exit(status);
  }
  return status;
}

}  // namespace tevrin
