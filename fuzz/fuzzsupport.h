#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tevrin::fuzz {

// Some Qt classes want an application object; one is made for the whole run.
inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tevrin-fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A broken invariant is a finding: say which one and stop, so libFuzzer keeps
// the input.
[[noreturn]] inline void Fail(const char* what, const QString& detail = QString()) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n%s\n", what, detail.toUtf8().constData());
  std::abort();
}

#define TEVRIN_FUZZ_CHECK(cond, detail)                 \
  do {                                                  \
    if (!(cond)) ::tevrin::fuzz::Fail(#cond, (detail)); \
  } while (false)

}  // namespace tevrin::fuzz
