// The walk of another thread ends at the thread's entry: a thread's stack may share one mapping
// with the alternate signal stacks of other threads, whose stale frames (the walk signal's own
// handler among them) belong to no thread's call stack.
#include "crashreport/ThreadWalk.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "crashreport/ExceptionHooks.h"
#include "crashreport/ThreadNames.h"
#include "platform/Futex.h"
#include "platform/ThreadFrame.h"

namespace {

struct Parked {
  std::atomic<uint32_t> release{0};
  std::atomic<uint32_t> started{0};
  std::vector<uint32_t> ids;
};

__attribute__((noinline)) void ParkedWork(Parked& p) {
  while (p.release.load() == 0) platform::FutexWait(p.release, 0, 1000);
  asm volatile("" ::: "memory");
}

void* ParkedThread(void* arg) {
  platform::RunInThreadFrame(
      [](void* a) {
        auto& p = *static_cast<Parked*>(a);
        p.started.fetch_add(1);
        platform::FutexWake(p.started);
        ParkedWork(p);
      },
      arg);
  return nullptr;
}

TEST(ThreadWalk, AWalkEndsAtTheThreadsEntryAndNotInTheSignalStacksBesideIt) {
  InstallExceptionHooks();
  // Threads with small stacks of their own, as the connection threads have: each one's stack is
  // mapped right below the signal stack of the thread started before it.
  constexpr int kThreads = 8;
  Parked parked;
  std::vector<pthread_t> threads(kThreads);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(pthread_create(&threads[i], &attr, &ParkedThread, &parked), 0);
    // Started (its signal stack mapped) before the next one's stack is.
    for (uint32_t n; (n = parked.started.load()) < static_cast<uint32_t>(i + 1);) platform::FutexWait(parked.started, n, 1000);
  }
  pthread_attr_destroy(&attr);

  // Each thread is walked twice: by the second round the signal stacks hold the walk handler's
  // frames of the first.
  std::vector<std::string> texts;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t id : platform::ListThreadIds()) {
      TraceStackResult result;
      if (!WalkThread(id, result) || result.Text.find("ParkedWork") == std::string::npos) continue;
      texts.push_back(result.Text);
    }
  }
  parked.release.store(1);
  for (int i = 0; i < kThreads; ++i) platform::FutexWake(parked.release);
  for (pthread_t& t : threads) pthread_join(t, nullptr);
  RemoveExceptionHooks();

  ASSERT_EQ(texts.size(), 2u * kThreads);
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("OnWalkSignal"), std::string::npos) << text;
    // Nothing beyond the thread's entry: not the thread library's start of it either.
    EXPECT_EQ(text.find("start_thread"), std::string::npos) << text;
  }
}

}  // namespace
