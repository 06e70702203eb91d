// The trace of a running process requested by another one (a signal and a shared-memory object),
// and the restart hand-over that carries the recent exception times into the next process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/TraceExport.h"
#include "platform/ThreadFrame.h"
#include "support/ChildMode.h"

namespace {

__attribute__((noinline)) void TraceWaitingWork() {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A process with a named worker; it tells it is ready, then lives until it is ended.
int RunTraced(const std::vector<std::string>&) {
  InstallExceptionLibrary();
  std::atomic<bool> named{false};
  std::thread worker = platform::FramedThread([&named] {
    AssignThreadName(CurrentThreadId(), "DX_TraceWorker");
    named.store(true);
    TraceWaitingWork();
  });
  while (!named.load()) std::this_thread::yield();  // ready once the worker bears its name
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();  // until the test ends it
}
ChildModeRegistration g_traced("trace-target", &RunTraced);

TEST(TraceExport, AnotherProcessGetsTheReportOfEveryThreadCutToItsLimit) {
  ChildProcess child = StartChildMode("trace-target", {});
  std::string line;
  ASSERT_TRUE(ReadChildLine(child, line, 60000));
  ASSERT_EQ(line, "ready");

  const std::string report = RequestProcessTrace(child.Pid, 1 << 20, 60000);
  EXPECT_EQ(report.rfind("Hidden report\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("DX_TraceWorker"), std::string::npos) << report;
  EXPECT_NE(report.find("TraceWaitingWork"), std::string::npos) << report;
  EXPECT_NE(report.find("TraceExportTest.cpp"), std::string::npos) << report;
  // The library's own threads are listed too, the trace thread among them.
  EXPECT_NE(report.find("zubExcept - TraceProcessThread"), std::string::npos) << report;
  EXPECT_NE(report.find("zubExcept - HandleExceptionThread"), std::string::npos) << report;
  EXPECT_NE(report.find("RunTraced"), std::string::npos) << report;

  const std::string cut = RequestProcessTrace(child.Pid, 100, 60000);
  // The same report made again, cut to 99 bytes. The lines before the computer's name hold times,
  // whose text may be longer or shorter the second time: each report is compared from its own.
  EXPECT_EQ(cut.size(), 99u);
  const size_t stable = report.find("\r\ncomputer name");
  const size_t stableCut = cut.find("\r\ncomputer name");
  ASSERT_LT(stableCut, 99u) << cut;
  EXPECT_EQ(cut.substr(0, 26), report.substr(0, 26));
  EXPECT_EQ(cut.substr(stableCut), report.substr(stable, 99 - stableCut));
  EXPECT_EQ(RequestProcessTrace(child.Pid, 0, 1000), "");  // no clipboard here: nothing to ask for

  kill(child.Pid, SIGTERM);
  WaitChild(child, 60000);
}

TEST(TraceExport, TheTraceEntryWritesNothingWithoutAMappingOrBelowALimitOfOne) {
  const std::string name = TraceMappingName(getpid());
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64), 0);
  auto* view = static_cast<char*>(mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(zubTraceProcess(0), 0);
  EXPECT_EQ(zubTraceProcess(-5), 0);
  EXPECT_EQ(view[0], '\0');
  // A limit above the object's size is held to the object.
  EXPECT_EQ(zubTraceProcess(1 << 20), 0);
  EXPECT_EQ(std::string(view, 14), "Hidden report\r");
  EXPECT_EQ(view[63], '\0');
  munmap(view, 64);
  close(fd);
  shm_unlink(name.c_str());
  EXPECT_EQ(zubTraceProcess(100), 0);  // no mapping: dropped
}

TEST(TraceExport, TheRestartedProcessWaitsForItsPredecessorAndCountsOnFromItsTimes) {
  // The predecessor: a process that ends a moment later.
  pid_t old = -1;
  const char* argv[] = {"sleep", "0.3", nullptr};
  ASSERT_EQ(posix_spawnp(&old, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  int64_t saved[10];
  RecentExceptionTimes(saved);
  int64_t times[10];
  for (int i = 0; i < 10; ++i) times[i] = UtcSeconds() - i;
  SetRecentExceptionTimes(times);
  ASSERT_TRUE(OfferRestartHandover(getpid(), old));
  const int64_t none[10] = {};
  SetRecentExceptionTimes(none);
  EXPECT_FALSE(AutoActionDue(60));

  TakeRestartHandover();
  // It returned only once the predecessor had ended.
  int status = 0;
  EXPECT_EQ(waitpid(old, &status, WNOHANG), old);
  EXPECT_TRUE(AutoActionDue(60));  // ten exceptions within the minute: the next one restarts again
  // The object is gone: a second start is a normal one.
  const int64_t marker[10] = {1};
  SetRecentExceptionTimes(marker);
  TakeRestartHandover();
  int64_t after[10];
  RecentExceptionTimes(after);
  EXPECT_EQ(after[0], 1);
  SetRecentExceptionTimes(saved);
}

}  // namespace
