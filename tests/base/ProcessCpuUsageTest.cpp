#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/ProcessCpuUsage.h"

namespace {

TEST(ProcessCpuUsage, ShareOfAllProcessorTimeSinceTheLastReading) {
  struct Case {
    uint64_t lastSysKernel, lastSysUser, sysKernel, sysUser;
    uint64_t lastProcKernel, lastProcUser, procKernel, procUser;
    double percent;
  };
  // Ticks of 10 ms: one second is 100.
  const Case cases[] = {
      // 1 s of the process while 4 processors ran 2 s (8 s of system time, idle included).
      {0, 0, 600, 200, 0, 0, 30, 70, 12.5},
      {1000, 1000, 1400, 1400, 50, 50, 50, 50, 0.0},    // the process did nothing
      {1000, 1000, 1100, 1100, 0, 0, 100, 100, 100.0},  // all of it
      {1000, 1000, 1000, 1000, 0, 0, 5, 5, 0.0},        // no system time passed
      {1000, 1000, 1100, 1100, 0, 0, 500, 500, 100.0},  // never above 100
      // A process ID used again by a younger process: its counters went back.
      {1000, 1000, 1100, 1100, 900, 900, 10, 10, 0.0},
      {0, 0, 300, 100, 0, 0, 1, 0, 0.25},
  };
  for (const Case& c : cases) {
    TProcessCpuUsage last;
    last.LastSystemTimes = {c.lastSysKernel, c.lastSysUser};
    last.LastProcessTimes = {c.lastProcKernel, c.lastProcUser};
    EXPECT_DOUBLE_EQ(CpuUsagePercent(last, {c.sysKernel, c.sysUser}, {c.procKernel, c.procUser}), c.percent)
        << c.sysKernel << " " << c.procUser;
  }
}

TEST(ProcessCpuUsage, ReadsTheProcessTimesWhateverItsName) {
  // The command name may hold blanks and brackets; the fields after it still parse.
  char old[17] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, old), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "a) b (c) 1 2 3"), 0);
  TProcessTimesRec process;
  bool read = ReadProcessTimes(static_cast<int>(getpid()), process);
  prctl(PR_SET_NAME, old);
  EXPECT_TRUE(read);
  TSystemTimesRec system;
  EXPECT_TRUE(ReadSystemTimes(system));
  EXPECT_GT(system.KernelTime, 0u);
  EXPECT_FALSE(ReadProcessTimes(0x7FFFFFF0, process));
  EXPECT_EQ(CpuPercent(0x7FFFFFF0), 0.0);
}

TEST(ProcessCpuUsage, ABusyProcessReadsAboveZero) {
  CurrentCpuPercent();  // the base of the measurement
  TProcessTimesRec start, now;
  ASSERT_TRUE(ReadProcessTimes(static_cast<int>(getpid()), start));
  // Work until the process has used at least 10 ticks more (whatever that takes on this machine).
  std::atomic<uint64_t> sink{0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    for (int i = 0; i < 1000000; ++i) sink += static_cast<uint64_t>(i);
    ASSERT_TRUE(ReadProcessTimes(static_cast<int>(getpid()), now));
  } while (now.KernelTime + now.UserTime < start.KernelTime + start.UserTime + 10 &&
           std::chrono::steady_clock::now() < deadline);
  const double percent = CurrentCpuPercent();
  EXPECT_GT(percent, 0.0);
  EXPECT_LE(percent, 100.0);
}

}  // namespace
