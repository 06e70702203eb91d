#pragma once
// Failed password attempts per address within a sliding window (BadPasswordWindow minutes): the
// player login, the console login and the API ask IsBlocked before they check a password.
// Attempts are stamped with the monotonic clock, so a change of the wall clock (daylight saving,
// a correction) neither lengthens nor shortens the window; expired attempts are dropped whenever
// the list is touched, and the list never holds more than kMaxEntries attempts.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "base/TMREWLock.h"

class TInvalidLogins {
 public:
  using TClockSource = uint64_t (*)();
  static constexpr size_t kMaxEntries = 100000;

  TInvalidLogins() = default;
  TInvalidLogins(const TInvalidLogins&) = delete;
  TInvalidLogins& operator=(const TInvalidLogins&) = delete;

  // Records one failed attempt of the address (nothing while BadPasswordMax is 0).
  void AddIP(const std::string& address);
  // Whether the address has BadPasswordMax failures or more within the window (false while
  // BadPasswordMax is 0).
  bool IsBlocked(const std::string& address);
  // Attempts kept now.
  size_t Count();
  // Tests set the clock (MonotonicMs otherwise).
  void SetClockSource(TClockSource source) { clock_ = source; }

 private:
  uint64_t NowMs() const;
  void PruneLocked(uint64_t now);

  TMREWLock Lock;  // both operations take the write side
  std::deque<std::pair<std::string, uint64_t>> IPList;  // address, stamp in monotonic ms; oldest first
  TClockSource clock_ = nullptr;
};

// The process's failed-login list, made before the service runs.
extern TInvalidLogins* InvalidLogins;
