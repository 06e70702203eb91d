/*
 * A flag under a mutex, with a condition variable to wake waiters; a set made before the wait is
 * remembered.
 */
#include "base/TEvent.h"

#include <chrono>

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> lk(m_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> lk(m_);
  signalled_ = false;
}

bool TEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  bool set = cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; });
  // Still under the lock: of several threads woken by one set, the first clears the flag and the
  // rest wait on.
  if (set && !manualReset_) signalled_ = false;
  return set;
}

void TEvent::Wait() {
  std::unique_lock<std::mutex> lk(m_);
  cv_.wait(lk, [this] { return signalled_; });
  if (!manualReset_) signalled_ = false;
}

bool TEvent::IsSet() {
  std::lock_guard<std::mutex> lk(m_);
  return signalled_;
}
