#pragma once
// Failed password attempts per address within a sliding window (BadPasswordWindow minutes): the
// player login, the console login and the API ask IsBlocked before they check a password.
// Attempts are stamped with the monotonic clock, so a change of the wall clock (daylight saving,
// a correction) neither lengthens nor shortens the window; expired attempts are dropped whenever
// the list is touched, and the list never holds more than kMaxEntries attempts.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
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

  // One password check of an address at a time. A check takes the address's turn (waiting while
  // another check of that address holds it) and keeps it to its end; a check that failed keeps it
  // through its pause as well and answers after it. So guesses sent in parallel from one address
  // are checked one after another, a pause each, whatever BadPasswordMax says: the player login's,
  // the console login's and the API's alike.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : owner_(other.owner_), address_(std::move(other.address_)) { other.owner_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();
    // The pause after a wrong password, with the turn held.
    void PauseAfterFailure(int milliseconds);

   private:
    friend class TInvalidLogins;
    Turn(TInvalidLogins* owner, std::string address) : owner_(owner), address_(std::move(address)) {}
    TInvalidLogins* owner_;
    std::string address_;
  };
  [[nodiscard]] Turn TakeTurn(const std::string& address);
  // Checks of the address that hold or wait for its turn now.
  int TurnUsers(const std::string& address);

 private:
  struct TurnState {
    bool Held = false;
    int Users = 0;  // the holder and the waiters; the entry goes with the last
  };
  void ReleaseTurn(const std::string& address);
  std::mutex turnsLock_;
  std::condition_variable turnFree_;
  std::unordered_map<std::string, TurnState> turns_;

  uint64_t NowMs() const;
  void PruneLocked(uint64_t now);

  TMREWLock Lock;  // both operations take the write side
  std::deque<std::pair<std::string, uint64_t>> IPList;  // address, stamp in monotonic ms; oldest first
  TClockSource clock_ = nullptr;
};

// The process's failed-login list, made before the service runs.
extern TInvalidLogins* InvalidLogins;
