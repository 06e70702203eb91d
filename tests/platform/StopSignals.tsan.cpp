// The stop-signal watcher: it sleeps until a signal or its stop, hands each signal to its handler in
// its own thread, and a stop ends it while it sleeps.
#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(StopSignalWatcher, EachSignalReachesTheHandlerAndAStopEndsTheSleepingWatcher) {
  // As main does before any thread: the watcher inherits the block, so the signals wait for it.
  sigset_t set, old;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, sig);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old), 0);
  {
    std::mutex m;
    std::condition_variable changed;
    pid_t watcherTid = 0;
    std::vector<int> seen;
    std::vector<pid_t> threads;
    auto waitFor = [&](auto done) {
      std::unique_lock<std::mutex> lk(m);
      return changed.wait_for(lk, std::chrono::seconds(60), done);
    };
    platform::StopSignalWatcher watcher;
    watcher.Start(
        [&](int sig) {
          std::lock_guard<std::mutex> lk(m);
          seen.push_back(sig);
          threads.push_back(static_cast<pid_t>(::syscall(SYS_gettid)));
          changed.notify_all();
        },
        [&] {
          std::lock_guard<std::mutex> lk(m);
          watcherTid = static_cast<pid_t>(::syscall(SYS_gettid));
          changed.notify_all();
        });
    ASSERT_TRUE(waitFor([&] { return watcherTid != 0; }));
    // Sent to the watcher thread only: no other thread of the test program can take them.
    const std::vector<int> sent = {SIGUSR1, SIGUSR2, SIGTERM};
    for (size_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), watcherTid, sent[i]), 0);
      ASSERT_TRUE(waitFor([&] { return seen.size() > i; })) << "signal " << sent[i];
    }
    watcher.Stop();  // returns only because the stop wakes the sleeping watcher
    watcher.Stop();  // twice is harmless
    std::lock_guard<std::mutex> lk(m);
    EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2, SIGTERM}));
    EXPECT_EQ(threads, std::vector<pid_t>(3, watcherTid)) << "the handler runs in the watcher";
  }
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
}

}  // namespace
