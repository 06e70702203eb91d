/*
 * Walks the stack of another thread in the process through one shared slot. WalkThread enters the
 * target's id and signals it; the handler fills in registers and stack bounds, raises `ready` and
 * waits on `release`. Meanwhile the walker copies the stack, then releases the thread and has
 * TraceStack work on the copy. Both waits are bounded, so neither side hangs on the other.
 */
#include "crashreport/ThreadWalk.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "crashreport/SafeRead.h"
#include "platform/Futex.h"
#include "platform/ThreadName.h"

namespace {

// One walk at a time: the walked thread writes its registers here and waits on `release`.
struct Slot {
  // Id of the thread whose handler may answer, 0 between walks; a signal that finds another id
  // here returns at once.
  std::atomic<uint32_t> target{0};
  std::atomic<uint32_t> ready{0};
  std::atomic<uint32_t> release{0};
  uintptr_t rip = 0, rsp = 0, rbp = 0;
  ThreadStackBounds stack;
};
Slot g_slot;
std::mutex g_walkLock;

uint64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// In the walked thread: no allocation, no lock.
void OnWalkSignal(int, siginfo_t*, void* context) {
  // The signal can land between a failed call and the interrupted code's look at errno.
  const int saved = errno;
  const auto self = static_cast<uint32_t>(::syscall(SYS_gettid));
  if (g_slot.target.load() == self) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    g_slot.rip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    g_slot.rsp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    g_slot.rbp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    g_slot.stack = CurrentThreadStack();
    // Stored last: a walker that sees 1 finds registers and bounds complete.
    g_slot.ready.store(1);
    platform::FutexWake(g_slot.ready);
    const uint64_t until = NowMs() + 2000;
    while (g_slot.release.load() == 0 && NowMs() < until) platform::FutexWait(g_slot.release, 0, 100);
  }
  errno = saved;
}

}  // namespace

int ThreadWalkSignal() { return SIGRTMIN + 4; }

void InstallThreadWalkSignal() {
  struct sigaction sa {};
  sa.sa_sigaction = &OnWalkSignal;
  // With SA_ONSTACK the handler may run on an alternate stack, so the registers come from the
  // signal context, not from the handler's own frame.
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(ThreadWalkSignal(), &sa, nullptr);
}

bool WalkThread(uint32_t threadId, TraceStackResult& result, const TraceStackOptions& textOptions) {
  result = TraceStackResult();
  static std::once_flag installed;
  std::call_once(installed, &InstallThreadWalkSignal);
  // A thread signalling itself would sit in the handler waiting for a release only it could give.
  if (threadId == platform::CurrentThreadId()) {
    result = TraceStack(textOptions);
    return true;
  }
  // Everything the copy needs is taken before the thread stands still: it may hold locks the walk
  // would need (the allocator's among them).
  std::string stack(1 << 20, '\0');
  // Fallback for finding the stack's end when rsp lies outside the bounds the thread reported.
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      unsigned long long begin = 0, end = 0;
      if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) == 2) ranges.emplace_back(begin, end);
    }
  }
  uintptr_t rip = 0, rsp = 0, rbp = 0, top = 0;
  {
    std::lock_guard<std::mutex> lock(g_walkLock);
    g_slot.ready.store(0);
    g_slot.release.store(0);
    g_slot.stack = ThreadStackBounds();
    // Set after the flags are reset, since a matching target lets the handler answer.
    g_slot.target.store(threadId);
    if (::syscall(SYS_tgkill, ::getpid(), threadId, ThreadWalkSignal()) != 0) {
      g_slot.target.store(0);
      return false;
    }
    const uint64_t until = NowMs() + 500;
    while (g_slot.ready.load() == 0 && NowMs() < until) platform::FutexWait(g_slot.ready, 0, 50);
    const bool answered = g_slot.ready.load() != 0;
    if (answered) {
      rip = g_slot.rip;
      rsp = g_slot.rsp;
      rbp = g_slot.rbp;
      const ThreadStackBounds bounds = g_slot.stack;
      if (bounds.end && rsp >= bounds.low && rsp < bounds.end) {
        top = bounds.end;
      } else {
        for (const auto& r : ranges)
          if (rsp >= r.first && rsp < r.second) top = r.second;
      }
      size_t size = 0;
      if (top > rsp) {
        // With 3 MB in use only the 1 MB from rsp upward is copied: the stack grows down, so the
        // innermost frames are kept.
        size = std::min<uintptr_t>(top - rsp, stack.size());
        if (!SafeRead(rsp, stack.data(), size)) size = 0;
        top = rsp + size;
      }
      stack.resize(size);  // shrinking never allocates
    }
    g_slot.target.store(0);
    // Done without an answer too, so a handler that got in late need not wait out its 2 seconds.
    g_slot.release.store(1);
    platform::FutexWake(g_slot.release);
    if (!answered) return false;
  }
  if (stack.empty()) return false;
  TraceStackOptions options = textOptions;
  options.currentAddr = rip;
  options.isException = true;
  options.stackBottom = rsp;
  options.stackTop = top;
  options.stackCopy = stack.data();
  options.framePointer = rbp;
  result = TraceStack(options);
  return true;
}
