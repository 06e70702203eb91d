/*
 * Runs real worker threads through a counting subclass and checks that the loop survives a
 * throwing pass, that Stop cuts a long wait short and that the pause event brings a pass forward.
 * The tests follow the thread through atomic counters and an event. Hour-long intervals make sure
 * that a pass seen there came from the first-pass option or a wake, not from the timer.
 */
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "crashreport/ThreadNames.h"
#include "platform/ThreadName.h"

namespace {

// Counts passes; can throw on chosen passes; reports its own thread id and names.
class Counter : public WorkerThread {
 public:
  // Passes are numbered from 1, so the default of -1 matches none and nothing is thrown.
  explicit Counter(Options o, int throwOnPass = -1) : WorkerThread(std::move(o)), throwOn_(throwOnPass) {}
  // Stops the thread while the members that Execute uses still exist.
  ~Counter() override { Stop(); }
  std::atomic<int> passes{0};
  std::atomic<uint32_t> tid{0};
  TEvent passDone{true};
  // Plain strings written by the worker in its first pass; read them only after Stop.
  std::string systemName, fullName;

 protected:
  void Execute() override {
    int n = ++passes;
    if (n == 1) {
      tid = CurrentThreadId();
      systemName = platform::ReadThreadName(tid);
      fullName = ThreadName(tid);
    }
    if (n >= 3) passDone.SetEvent();
    // Thrown last, so a failing pass is still counted and has already recorded its names.
    if (n == throwOn_) throw std::runtime_error("pass failed");
  }

 private:
  int throwOn_;
};

TEST(WorkerThread, AnExceptionInOnePassDoesNotEndTheLoop) {
  Counter c({"DX_TestWorkerWithALongName", "TestLoop", 5, false, false}, /*throwOnPass=*/1);
  testing::internal::CaptureStderr();  // no log exists here: the error lines go to standard error
  c.Start();
  ASSERT_TRUE(c.passDone.WaitFor(10000)) << "the loop stopped after the failing pass";
  c.Stop();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("TestLoop error: pass failed\n"), std::string::npos) << errors;
  size_t stack = errors.find("TestLoop stack trace 7.33: ");
  ASSERT_NE(stack, std::string::npos) << errors;
  EXPECT_EQ(errors.find('\r', stack), std::string::npos) << "the call stack is one line";
  EXPECT_FALSE(c.Running());
  EXPECT_EQ(c.systemName, "DX_TestWorkerWi") << "system name cut to 15 bytes";
  EXPECT_EQ(c.fullName, "DX_TestWorkerWithALongName");
  EXPECT_EQ(ThreadName(c.tid), "") << "the name entry goes with the thread";
}

TEST(WorkerThread, StopWakesALongWaitAndPassFirstRunsBeforeIt) {
  Counter c({"DX_Slow", "SlowLoop", 3600 * 1000, true, false});
  c.Start();
  while (c.passes.load() == 0) std::this_thread::yield();
  c.Stop();  // returns only because the pause event woke the hour-long wait
  // The wake that Stop sends ends the loop without running another pass.
  EXPECT_EQ(c.passes.load(), 1);
  c.Stop();  // twice is harmless
}

TEST(WorkerThread, PauseEventRunsAnEarlyPass) {
  Counter c({"DX_Wake", "WakeLoop", 3600 * 1000, false, false});
  c.Start();
  for (int i = 0; i < 3; ++i) {
    int before = c.passes.load();
    // Waiting for the count to move before the next SetEvent keeps two wakes from merging into
    // one.
    c.PauseEvent.SetEvent();
    while (c.passes.load() == before) std::this_thread::yield();
  }
  EXPECT_TRUE(c.passDone.WaitFor(0));
}

}  // namespace
