#include "crashreport/ThreadNames.h"

#include <unistd.h>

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
  uint64_t seq = 0;  // when it was set (for the sweep)
  ThreadCreatorInfo creator;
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

namespace {

// waitMs < 0 waits as long as the registry is held.
bool NameThread(TThreadID threadId, const std::string& name, int waitMs) {
  try {
    const bool own = threadId == platform::CurrentThreadId();
    bool sweep = false;
    {
      std::unique_lock<std::timed_mutex> lk(g_namesLock, std::defer_lock);
      if (waitMs < 0) {
        lk.lock();
      } else if (!lk.try_lock_for(std::chrono::milliseconds(waitMs))) {
        if (!name.empty()) platform::SetThreadName(threadId, name);
        return false;
      }
      auto& names = Names();
      auto it = names.find(threadId);
      if (!name.empty()) {
        Entry& e = names[threadId];
        e.name = name;
        e.seq = ++g_seq;
      } else if (it != names.end() && it->second.creator.Address != 0) {
        it->second.name.clear();  // the creator stays for the thread's life
      } else if (it != names.end()) {
        names.erase(it);
      }
      if (!own && !name.empty()) sweep = ++g_foreignNames % kSweepEvery == 0;
    }
    if (own) t_ownName.id = threadId;
    if (sweep) SweepThreadNames();
    if (!name.empty()) platform::SetThreadName(threadId, name);
  } catch (...) {
    // Naming is advisory: a failure here must never reach the thread that asked.
  }
  return true;
}

}  // namespace

void AssignThreadName(TThreadID threadId, const std::string& name) { NameThread(threadId, name, -1); }

bool AssignThreadNameWithin(TThreadID threadId, const std::string& name, int waitMs) {
  return NameThread(threadId, name, std::max(0, waitMs));
}

void SetThreadCreator(TThreadID threadId, const ThreadCreatorInfo& creator) {
  try {
    {
      // Advisory: a thread does not wait long at its start for a registry that another holds.
      std::unique_lock<std::timed_mutex> lk(g_namesLock, std::chrono::milliseconds(50));
      if (!lk.owns_lock()) return;
      Entry& e = Names()[threadId];
      e.creator = creator;
      e.seq = ++g_seq;
    }
    if (threadId == platform::CurrentThreadId()) t_ownName.id = threadId;
  } catch (...) {
  }
}

ThreadCreatorInfo ThreadCreatorOf(TThreadID threadId) {
  std::lock_guard<std::timed_mutex> lk(g_namesLock);
  auto& names = Names();
  auto it = names.find(threadId);
  return it == names.end() ? ThreadCreatorInfo() : it->second.creator;
}

void RemoveThreadEntry(TThreadID threadId) {
  try {
    std::lock_guard<std::timed_mutex> lk(g_namesLock);
    Names().erase(threadId);
  } catch (...) {
  }
}

void NameMainThread() {
  try {
    // Called as the report library starts: it must not wait on a registry held for good.
    std::unique_lock<std::timed_mutex> lk(g_namesLock, std::chrono::milliseconds(kNameWaitMs));
    if (!lk.owns_lock()) return;
    Entry& e = Names()[static_cast<TThreadID>(::getpid())];
    if (!e.name.empty()) return;
    e.name = "main thread";
    e.seq = ++g_seq;
  } catch (...) {
  }
}

std::string ThreadName(TThreadID threadId) {
  std::lock_guard<std::timed_mutex> lk(g_namesLock);
  auto& names = Names();
  auto it = names.find(threadId);
  return it == names.end() ? std::string() : it->second.name;
}

std::string ThreadTextOf(TThreadID threadId, const std::string& name, const ThreadCreatorInfo& creator, bool forceShow) {
  if (!forceShow && name == "-") return std::string();
  if (!name.empty() && name != "-") return name + " (" + FormatHex(threadId) + ")";
  std::string text = "thread " + FormatHex(threadId);
  if (!creator.Text.empty()) text += " (" + creator.Text + ")";
  return text;
}

std::string ThreadInfoText(TThreadID threadId, bool forceShow) {
  std::string name;
  ThreadCreatorInfo creator;
  {
    std::lock_guard<std::timed_mutex> lk(g_namesLock);
    auto& names = Names();
    auto it = names.find(threadId);
    if (it != names.end()) {
      name = it->second.name;
      creator = it->second.creator;
    }
  }
  return ThreadTextOf(threadId, name, creator, forceShow);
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
  ThreadCreatorInfo creator;
  return TryThreadEntry(threadId, name, creator, waitMs);
}

bool TryThreadEntry(TThreadID threadId, std::string& name, ThreadCreatorInfo& creator, int waitMs) {
  std::unique_lock<std::timed_mutex> lk(g_namesLock, std::chrono::milliseconds(waitMs));
  if (!lk.owns_lock()) return false;
  auto& names = Names();
  auto it = names.find(threadId);
  name = it == names.end() ? std::string() : it->second.name;
  creator = it == names.end() ? ThreadCreatorInfo() : it->second.creator;
  return true;
}
