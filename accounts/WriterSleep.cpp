/*
 * Two flags, kept under the queue's lock, tell a wake that starts an interval from one that
 * writes.
 */
#include "accounts/WriterSleep.h"

#include <utility>

bool WriterSleep::MaySleep(bool nothingToWrite) {
  asleep_ = nothingToWrite;
  return asleep_;
}

void WriterSleep::Queued(TEvent& pause) {
  if (!asleep_) return;
  asleep_ = false;
  intervalOnly_ = true;
  pause.SetEvent();
}

void WriterSleep::WakeNow(TEvent& pause) {
  asleep_ = false;
  intervalOnly_ = false;
  pause.SetEvent();
}

// Reading clears the flag, so one wake skips one pass at most.
bool WriterSleep::PassDue() { return !std::exchange(intervalOnly_, false); }

void WriterSleep::Forget() {
  asleep_ = false;
  intervalOnly_ = false;
}
