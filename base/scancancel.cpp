/*
 * Holds one process-wide cancel request. listen() adds a wake-up to a list under the mutex and
 * returns a Listener that erases it again. request() sets the flag, then runs each wake-up.
 */
#include "base/scancancel.h"

#include <utility>

namespace tevrin {

ScanCancel& ScanCancel::instance() {
  static ScanCancel cancel;
  return cancel;
}

void ScanCancel::request() {
  // The flag is stored before the wake-ups run, so a woken wait already sees the request.
  requested_.store(true);
  const std::lock_guard lock(mutex_);
  // Wake-ups run with the mutex held, so a wake-up that calls listen() or drops a Listener would
  // deadlock.
  for (const std::function<void()>& wake : wakes_) wake();
}

ScanCancel::Listener ScanCancel::listen(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wakes_.push_back(std::move(wake));
  return Listener(this, std::prev(wakes_.end()));
}

ScanCancel::Listener::Listener(Listener&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), entry_(other.entry_) {}

ScanCancel::Listener::~Listener() {
  if (!owner_) return;
  const std::lock_guard lock(owner_->mutex_);
  owner_->wakes_.erase(entry_);
}

}  // namespace tevrin
