// A worker that says when its next pass is due: it sleeps without passes until woken, runs one pass
// per wake, and a stop ends its sleep.
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Says before each wait how long the wait is (kUntilWoken unless told otherwise) and tells the test
// that it is about to wait, so that the test acts on a thread known to be asleep.
class Sleeper : public WorkerThread {
 public:
  explicit Sleeper(Options o) : WorkerThread(std::move(o)) {}
  ~Sleeper() override { Stop(); }
  std::atomic<int> passes{0};
  std::atomic<int> asked{0};
  std::atomic<uint32_t> next{kUntilWoken};
  std::atomic<bool> throwOnAsk{false};
  // Waits until the thread asked for its next wait `count` times in all.
  void WaitAsked(int count) {
    while (asked.load() < count) std::this_thread::yield();
  }

 protected:
  void Execute() override { ++passes; }
  uint32_t NextPassMs() override {
    ++asked;
    if (throwOnAsk.exchange(false)) throw std::runtime_error("no next pass");
    return next.load();
  }
};

TEST(WorkerThread, UntilWokenSleepsWithoutPassesAndRunsOneForEachWake) {
  // The interval is short: only NextPassMs keeps the thread from passing on its own.
  Sleeper s({"DX_Sleeper", "SleeperLoop", 1, false, false});
  s.Start();
  s.WaitAsked(1);
  EXPECT_EQ(s.passes.load(), 0);
  for (int i = 1; i <= 3; ++i) {
    s.PauseEvent.SetEvent();
    s.WaitAsked(i + 1);  // the pass ran and the thread is about to sleep again
    EXPECT_EQ(s.passes.load(), i);
  }
  s.Stop();  // ends the untimed wait
  EXPECT_FALSE(s.Running());
  EXPECT_EQ(s.passes.load(), 3);
}

TEST(WorkerThread, NextPassMsOverridesTheIntervalAndAFailedAnswerFallsBackToIt) {
  Sleeper s({"DX_Sleeper", "SleeperLoop", 3600 * 1000, false, false});
  s.next = 0;  // due at once: passes come with no wake at all
  s.Start();
  while (s.passes.load() < 3) std::this_thread::yield();
  s.Stop();

  Sleeper failing({"DX_Sleeper", "SleeperLoop", 0, false, false});
  failing.throwOnAsk = true;  // the first answer throws: the interval (0) is used
  testing::internal::CaptureStderr();
  failing.Start();
  while (failing.passes.load() < 1) std::this_thread::yield();
  failing.Stop();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("SleeperLoop error: no next pass\n"), std::string::npos) << errors;
}

}  // namespace
