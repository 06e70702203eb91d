#include "net/TInvalidLogins.h"

#include <algorithm>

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
  const uint64_t cutoff = now > window ? now - window : 0;
  while (!IPList.empty() && IPList.front().second < cutoff) IPList.pop_front();
}

void TInvalidLogins::AddIP(const std::string& address) {
  if (BadPasswordMax() <= 0) return;
  TWriteGuard guard(Lock);
  const uint64_t now = NowMs();  // taken under the lock, so the list stays in time order
  PruneLocked(now);
  IPList.emplace_back(address, now);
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
