/*
 * A replaceable sink for the tool's messages, with a fallback that prints to stderr, and a wrapper
 * that reports a handler's std::exception through it. Messages() returns the installed service
 * when one is set, else the fallback. SetMessageService keeps only the pointer, so the service
 * must outlive its use; passing nullptr goes back to the fallback.
 */
#include "app/guard.h"

#include "app/messages.h"
#include "base/errors.h"

#include <cstdio>
#include <exception>

namespace tevrin {

namespace {
class StderrMessages final : public MessageService {
 public:
  void warning(const QString& t) override { Print("Warning", t); }
  void error(const QString& t) override { Print("Error", t); }
  void information(const QString& t) override { Print("Information", t); }
  // Nobody can answer on stderr, so every confirmation is declined.
  bool confirm(const QString& t) override {
    Print("Confirmation", t);
    return false;
  }
  void plain(const QString& t) override { Print(nullptr, t); }
  void applicationError(const QString& t) override { Print(nullptr, t); }

 private:
  static void Print(const char* caption, const QString& text) {
    // Without a caption the application title is the prefix, as in "Title: text".
    std::fprintf(stderr, "%s: %s\n", caption ? caption : kAppTitle.toUtf8().constData(),
                 text.toUtf8().constData());
  }
};

// A function-local static, so the pointer is initialised on first use whatever the order of static
// initialisation.
MessageService*& Installed() {
  static MessageService* service = nullptr;
  return service;
}
}  // namespace

MessageService& Messages() {
  static StderrMessages fallback;
  return Installed() ? *Installed() : fallback;
}

void SetMessageService(MessageService* service) { Installed() = service; }

// Only std::exception is caught and shown; anything else still propagates.
void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Messages().applicationError(ErrorDisplayText(e));
  }
}

}  // namespace tevrin
