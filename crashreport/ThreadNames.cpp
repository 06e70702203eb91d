#include "crashreport/ThreadNames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "crashreport/TextTools.h"
#include "platform/ThreadName.h"

namespace {

// Every connection thread names itself as it starts and again as it ends: naming must cost the
// same whatever the number of threads, since they all queue on this one lock.
std::timed_mutex g_namesLock;
struct Entry {
  std::string name;
  uint64_t seq;  // when it was set (for the sweep)
};
std::unordered_map<TThreadID, Entry>& Names() {
  static auto* names = new std::unordered_map<TThreadID, Entry>;  // lives to the very end of the process
  return *names;
}
uint64_t g_seq = 0;

// A thread that named itself takes its name along when it ends.
struct OwnName {
  TThreadID id = 0;
  ~OwnName() {
    if (id == 0) return;
    try {
      std::lock_guard<std::timed_mutex> lk(g_namesLock);
      Names().erase(id);
    } catch (...) {
    }
  }
};
thread_local OwnName t_ownName;

// Names given to other threads (the listeners name their accept threads) cannot be taken along;
// a sweep now and then drops those of ended threads.
unsigned g_foreignNames = 0;
constexpr unsigned kSweepEvery = 32;

}  // namespace

TThreadID CurrentThreadId() { return platform::CurrentThreadId(); }

void AssignThreadName(TThreadID threadId, const std::string& name) {
  try {
    const bool own = threadId == platform::CurrentThreadId();
    bool sweep = false;
    {
      std::lock_guard<std::timed_mutex> lk(g_namesLock);
      auto& names = Names();
      if (name.empty())
        names.erase(threadId);
      else
        names[threadId] = Entry{name, ++g_seq};
      if (!own && !name.empty()) sweep = ++g_foreignNames % kSweepEvery == 0;
    }
    if (own) t_ownName.id = threadId;
    if (sweep) SweepThreadNames();
    if (!name.empty()) platform::SetThreadName(threadId, name);
  } catch (...) {
    // Naming is advisory: a failure here must never reach the thread that asked.
  }
}

std::string ThreadName(TThreadID threadId) {
  std::lock_guard<std::timed_mutex> lk(g_namesLock);
  auto& names = Names();
  auto it = names.find(threadId);
  return it == names.end() ? std::string() : it->second.name;
}

std::string ThreadInfoText(TThreadID threadId, bool forceShow) {
  std::string name = ThreadName(threadId);
  if (!forceShow && name == "-") return std::string();
  if (!name.empty() && name != "-") return name + " (" + FormatHex(threadId) + ")";
  return "thread " + FormatHex(threadId);
}

std::string DescribeThread(TThreadID threadId) {
  return ThreadInfoText(threadId == 0 ? CurrentThreadId() : threadId, true);
}

void SweepThreadNames() {
  // The directory is read without the lock; only entries set before the read can be judged by it.
  uint64_t mark;
  {
    std::lock_guard<std::timed_mutex> lk(g_namesLock);
    mark = g_seq;
  }
  std::vector<uint32_t> live = platform::ListThreadIds();
  if (live.empty()) return;  // /proc unreadable: keep everything
  std::lock_guard<std::timed_mutex> lk(g_namesLock);
  auto& names = Names();
  for (auto it = names.begin(); it != names.end();) {
    if (it->second.seq <= mark && !std::binary_search(live.begin(), live.end(), it->first))
      it = names.erase(it);
    else
      ++it;
  }
}

std::timed_mutex& ThreadNamesLock() { return g_namesLock; }

bool TryThreadName(TThreadID threadId, std::string& name, int waitMs) {
  std::unique_lock<std::timed_mutex> lk(g_namesLock, std::chrono::milliseconds(waitMs));
  if (!lk.owns_lock()) return false;
  auto& names = Names();
  auto it = names.find(threadId);
  name = it == names.end() ? std::string() : it->second.name;
  return true;
}
