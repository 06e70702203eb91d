/*
 * Keeps each worker's numbered name in thread-local storage, so repeated calls for the same pool
 * return it without locking. The table of held numbers is shared by all threads under one mutex.
 */
#include "net/PoolWorkerName.h"

#include <map>
#include <mutex>
#include <vector>

#include "crashreport/ThreadNames.h"

namespace {

std::mutex g_numbersLock;
// Per pool name, which numbers live workers hold (index 0 is number 1). Never destroyed: a
// worker may end after the process began its exit.
std::map<std::string, std::vector<bool>>& HeldNumbers() {
  static auto* held = new std::map<std::string, std::vector<bool>>;
  return *held;
}

struct WorkerNumber {
  std::string pool;
  size_t number = 0;
  std::string name;
  ~WorkerNumber() { Release(); }
  void Release() {
    if (number == 0) return;
    std::lock_guard<std::mutex> lock(g_numbersLock);
    HeldNumbers()[pool][number - 1] = false;
    number = 0;
  }
};
thread_local WorkerNumber t_worker;

}  // namespace

const std::string& PoolWorkerName(const char* poolName) {
  WorkerNumber& w = t_worker;
  if (w.number != 0 && w.pool == poolName) return w.name;
  // Must run before the pool name changes, since it frees the number under the old name, and
  // before the lock below, which it takes itself.
  w.Release();
  w.pool = poolName;
  {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    std::vector<bool>& held = HeldNumbers()[w.pool];
    // With #1 and #3 held, the scan stops at index 1 and gives #2.
    size_t i = 0;
    while (i < held.size() && held[i]) ++i;
    if (i == held.size()) held.push_back(false);
    held[i] = true;
    w.number = i + 1;
  }
  w.name = w.pool + " #" + std::to_string(w.number);
  return w.name;
}

void NameThreadByRole(const std::string& name) {
  const TThreadID id = CurrentThreadId();
  if (ThreadName(id) != name) AssignThreadName(id, name);
}
