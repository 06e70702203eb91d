#include "crashreport/ThreadNames.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ThreadName.h"

namespace {

std::mutex g_lock;
std::map<TThreadID, std::string>& Names() {
  static auto* names = new std::map<TThreadID, std::string>;  // lives to the very end of the process
  return *names;
}

std::string HexId(TThreadID id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%X", static_cast<unsigned>(id));
  return buf;
}

// Names of ended threads are dropped now and then, so a long-running process does not collect
// the name of every connection thread it ever had. One directory read covers every entry.
void RemoveEnded(std::map<TThreadID, std::string>& names) {
  std::vector<uint32_t> live = platform::ListThreadIds();
  if (live.empty()) return;  // /proc unreadable: keep everything
  for (auto it = names.begin(); it != names.end();) {
    if (std::binary_search(live.begin(), live.end(), it->first))
      ++it;
    else
      it = names.erase(it);
  }
}

unsigned g_changes = 0;
constexpr unsigned kSweepEvery = 32;

}  // namespace

TThreadID CurrentThreadId() { return platform::CurrentThreadId(); }

void AssignThreadName(TThreadID threadId, const std::string& name) {
  try {
    {
      std::lock_guard<std::mutex> lk(g_lock);
      auto& names = Names();
      if (name.empty())
        names.erase(threadId);
      else
        names[threadId] = name;
      if (++g_changes % kSweepEvery == 0) RemoveEnded(names);
    }
    if (!name.empty()) platform::SetThreadName(threadId, name);
  } catch (...) {
    // Naming is advisory: a failure here must never reach the thread that asked.
  }
}

std::string ThreadName(TThreadID threadId) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto& names = Names();
  auto it = names.find(threadId);
  return it == names.end() ? std::string() : it->second;
}

std::string ThreadInfoText(TThreadID threadId, bool forceShow) {
  std::string name = ThreadName(threadId);
  if (!forceShow && name == "-") return std::string();
  if (!name.empty() && name != "-") return name + " (" + HexId(threadId) + ")";
  return "thread " + HexId(threadId);
}

std::string DescribeThread(TThreadID threadId) {
  return ThreadInfoText(threadId == 0 ? CurrentThreadId() : threadId, true);
}

void SweepThreadNames() {
  std::lock_guard<std::mutex> lk(g_lock);
  RemoveEnded(Names());
}
