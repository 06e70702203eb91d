#include "crashreport/FreezeWatch.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/ThreadWalk.h"
#include "crashreport/TIZESettings.h"
#include "platform/Futex.h"
#include "platform/MessageQueue.h"
#include "platform/ThreadName.h"

namespace {

// Start, stop and the queue: under the lock. The watch reads the queue under it too, so that a
// queue taken back is never posted to again once SetMainThreadQueue returns.
std::mutex g_lock;
platform::MessageQueue* g_queue = nullptr;
std::thread* g_watch = nullptr;
std::atomic<uint32_t> g_watchId{0};
std::atomic<uint32_t> g_stop{0};    // 1 = the watch ends (a futex word)
std::atomic<uint32_t> g_holds{0};   // exceptions being handled (a futex word)
std::atomic<uint32_t> g_misses{0};  // probes without an answer in a row

constexpr uint32_t kMissesToReport = 10;

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Waits up to ms for the stop; true when the watch is to end.
bool WaitForStop(uint32_t ms) {
  const uint64_t until = NowMs() + ms;
  for (uint64_t now = NowMs(); g_stop.load() == 0 && now < until; now = NowMs())
    platform::FutexWait(g_stop, 0, static_cast<int>(until - now));
  return g_stop.load() != 0;
}

void ReportFreeze() {
  ExceptionRequest r{};
  r.ExceptType = TExceptType::etFrozen;
  r.Source = TExceptSource::esAntiFreezeCheck;
  r.CanContinue = true;
  RouteExceptionRequest(r);
}

void WatchMain(uint32_t base) {
  const uint32_t self = platform::CurrentThreadId();
  AssignThreadNameWithin(self, "zubExcept - AntiFreezeThread", kNameWaitMs);
  g_watchId.store(self);
  platform::FutexWake(g_watchId);
  uint32_t interval = base;
  std::shared_ptr<std::atomic<bool>> probe;  // the probe the main thread has not answered yet
  while (g_stop.load() == 0) {
    // Still while an exception is handled.
    for (uint32_t holds = g_holds.load(); holds > 0 && g_stop.load() == 0; holds = g_holds.load())
      platform::FutexWait(g_holds, holds, 1000);
    if (!probe || probe->load()) {
      auto next = std::make_shared<std::atomic<bool>>(false);
      std::lock_guard<std::mutex> lock(g_lock);
      // A queue that quit takes no more: the main thread is on its way out, not frozen.
      if (g_queue && g_queue->Post([next] { next->store(true); })) probe = next;
      else probe.reset();
    }
    if (WaitForStop(interval)) break;
    if (!probe || probe->load()) {
      g_misses.store(0);
      interval = base;
    } else if (g_misses.fetch_add(1) + 1 >= kMissesToReport) {
      ReportFreeze();
      g_misses.store(0);
      interval += interval / 2;
    }
  }
  AssignThreadNameWithin(g_watchId.load(), "", kNameWaitMs);
  g_watchId.store(0);
}

}  // namespace

void SetMainThreadQueue(platform::MessageQueue* queue) {
  StopFreezeWatch();
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_queue = queue;
  }
  if (queue && TIZESettings::MainModuleSettings()->GetPropBool("CheckFreeze")) StartFreezeWatch();
}

void StartFreezeWatch() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_watch || !g_queue) return;
  const int32_t timeout = TIZESettings::MainModuleSettings()->GetPropInt("FreezeTimeout");
  const uint32_t base = static_cast<uint32_t>(std::max<int32_t>(timeout / 10, 1));
  g_stop.store(0);
  g_misses.store(0);
  // Like the handling thread, the watch takes no signal sent to the process, only its faults'
  // and the walk's.
  sigset_t all, previous;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, ThreadWalkSignal()}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  g_watch = new std::thread(&WatchMain, base);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Started means running: its id is known (and its own reports leave it out) from here on.
  while (g_watchId.load() == 0) platform::FutexWait(g_watchId, 0, 100);
}

void StopFreezeWatch() {
  std::thread* watch;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    watch = g_watch;
    g_watch = nullptr;
  }
  if (!watch) return;
  g_stop.store(1);
  platform::FutexWake(g_stop);
  platform::FutexWake(g_holds);
  watch->join();
  delete watch;
}

void HoldFreezeWatch(bool hold) {
  const uint32_t watch = g_watchId.load();
  if (watch == 0 || watch == static_cast<uint32_t>(::syscall(SYS_gettid))) return;
  g_misses.store(0);
  if (hold) {
    g_holds.fetch_add(1);
  } else {
    uint32_t holds = g_holds.load();
    while (holds > 0 && !g_holds.compare_exchange_weak(holds, holds - 1)) {
    }
    platform::FutexWake(g_holds);
  }
}

void ResetFreezeMisses() { g_misses.store(0); }

uint32_t FreezeWatchThreadId() { return g_watchId.load(); }
