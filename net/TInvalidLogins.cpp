/*
 * Keeps failed logins in one time-ordered list and counts an address's entries to decide whether
 * it is blocked. Recording and asking both drop expired entries first. Separately, under its own
 * mutex, a map of turns lets one check per address run at a time, and destroying a Turn passes it
 * on.
 */
#include "net/TInvalidLogins.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

static TInvalidLogins invalidLoginsObject;
TInvalidLogins* InvalidLogins = &invalidLoginsObject;

namespace {

int BadPasswordMax() { return SysVars::BadPasswordMax->iValue(); }

uint64_t WindowMs() {
  int minutes = SysVars::BadPasswordWindow->iValue();
  return static_cast<uint64_t>(std::max(minutes, 0)) * 60000u;
}

}  // namespace

uint64_t TInvalidLogins::NowMs() const { return clock_ ? clock_() : MonotonicMs(); }

void TInvalidLogins::PruneLocked(uint64_t now) {
  const uint64_t window = WindowMs();
  // Stamps are unsigned: with now 5000 and a window of 60000 a plain subtraction would wrap and
  // expire everything, so the cutoff is 0.
  const uint64_t cutoff = now > window ? now - window : 0;
  while (!IPList.empty() && IPList.front().second < cutoff) IPList.pop_front();
}

void TInvalidLogins::AddIP(const std::string& address) {
  if (BadPasswordMax() <= 0) return;
  TWriteGuard guard(Lock);
  const uint64_t now = NowMs();  // taken under the lock, so the list stays in time order
  PruneLocked(now);
  IPList.emplace_back(address, now);
  // Each call adds one entry, so dropping the single oldest, whatever its address, restores the
  // limit.
  if (IPList.size() > kMaxEntries) IPList.pop_front();
}

bool TInvalidLogins::IsBlocked(const std::string& address) {
  const int max = BadPasswordMax();
  if (max <= 0) return false;
  TWriteGuard guard(Lock);
  const uint64_t now = NowMs();
  PruneLocked(now);
  size_t count = 0;
  for (const auto& entry : IPList)
    if (entry.first == address) ++count;
  return count >= static_cast<size_t>(max);
}

size_t TInvalidLogins::Count() {
  TWriteGuard guard(Lock);
  return IPList.size();
}

TInvalidLogins::Turn TInvalidLogins::TakeTurn(const std::string& address) {
  std::unique_lock<std::mutex> lk(turnsLock_);
  TurnState& state = turns_[address];
  // Counted before waiting, so ReleaseTurn cannot erase the entry that a waiter still refers to;
  // inserting other addresses leaves the reference valid.
  ++state.Users;
  turnFree_.wait(lk, [&state] { return !state.Held; });
  state.Held = true;
  return Turn(this, address);
}

void TInvalidLogins::ReleaseTurn(const std::string& address) {
  {
    std::lock_guard<std::mutex> lk(turnsLock_);
    auto it = turns_.find(address);
    if (it == turns_.end()) return;
    it->second.Held = false;
    if (--it->second.Users == 0) turns_.erase(it);
  }
  // Waiters for all addresses share one condition variable, so waking just one could pick the
  // wrong address.
  turnFree_.notify_all();
}

int TInvalidLogins::TurnUsers(const std::string& address) {
  std::lock_guard<std::mutex> lk(turnsLock_);
  auto it = turns_.find(address);
  return it == turns_.end() ? 0 : it->second.Users;
}

TInvalidLogins::Turn::~Turn() {
  if (owner_) owner_->ReleaseTurn(address_);
}

void TInvalidLogins::Turn::PauseAfterFailure(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
