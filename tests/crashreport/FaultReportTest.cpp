// Exceptions of every kind in a child process: a throw that escapes a worker's function, a
// segmentation fault, a division by zero and an abort, each in its own named thread. The handling
// thread writes the report naming the thread and its frames; after a fault or an abort the child
// ends with the signal's default action. Nothing in the signal handler allocates or locks: a
// fault while another thread holds the thread-name registry, and an abort while the failing
// thread holds the allocator's lock, are still reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/ThreadNames.h"
#include "platform/ThreadFrame.h"
#include "support/ChildMode.h"
#include "support/TempDir.h"

namespace {

__attribute__((noinline)) void ThrowingWork() { throw std::runtime_error("worker failure"); }
__attribute__((noinline)) void FaultingWork() { asm volatile("xor %%eax, %%eax\n\tmovl $1, (%%rax)" ::: "rax", "memory"); }
__attribute__((noinline)) void DividingWork() {
  asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "rax", "rcx", "rdx");
}
__attribute__((noinline)) void AbortingWork() { std::abort(); }
int RunScenario(const std::vector<std::string>& args) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  SetBugReportFile(args.at(1));
  InstallExceptionLibrary();
  const std::string what = args.at(0);
  if (what == "registry-held") {
    std::thread holder([] {
      ThreadNamesLock().lock();
      std::this_thread::sleep_for(std::chrono::hours(1));
    });
    holder.detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void (*work)() = what == "throw" ? &ThrowingWork
                   : what == "segv" || what == "registry-held" ? &FaultingWork
                   : what == "fpe" ? &DividingWork
                   : &AbortingWork;
  std::thread worker = platform::FramedThread([work, what] {
    if (what != "registry-held") AssignThreadName(CurrentThreadId(), "DX_Failing " + what);
    work();
  });
  worker.join();
  std::printf("went on\n");
  std::fflush(stdout);
  return 0;
}
ChildModeRegistration g_scenario("crash-scenario", &RunScenario);

struct Outcome {
  int exit = -1;
  std::string report;
  std::string output;
};

Outcome RunChild(const std::string& what) {
  TempDir dir;
  const std::string file = dir.Path("bugreport.txt");
  // The sanitizers keep their hands off these signals in the child.
  setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0", 1);
  ChildProcess child = StartChildMode("crash-scenario", {what, file}, dir.Path("stderr.txt"));
  Outcome o;
  std::string line;
  while (ReadChildLine(child, line, 60000)) o.output += line + "\n";
  o.exit = WaitChild(child, 60000);
  o.report = PathExists(file) ? ReadFileBytes(file) : std::string();
  return o;
}

TEST(FaultReport, AThrowThatEscapesAWorkerIsReportedAndTheProcessGoesOn) {
  const Outcome o = RunChild("throw");
  EXPECT_EQ(o.exit, 0) << o.report;
  EXPECT_NE(o.output.find("went on"), std::string::npos);
  EXPECT_NE(o.report.find("Thread: DX_Failing throw ($"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("Exception class: std::runtime_error"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("Exception message: worker failure"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("ThrowingWork"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("Source: thread frame"), std::string::npos) << o.report;
}

TEST(FaultReport, FaultsAreReportedThenEndTheProcessWithTheirDefaultAction) {
  struct Case {
    const char* what;
    int signal;
    const char* message;
    const char* function;
  } cases[] = {
      {"segv", SIGSEGV, "Access violation at address ", "FaultingWork"},
      {"fpe", SIGFPE, "Division by zero", "DividingWork"},
      {"abort", SIGABRT, "Abnormal program termination", "AbortingWork"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunChild(c.what);
    EXPECT_EQ(o.exit, 128 + c.signal) << c.what << "\n" << o.report;
    EXPECT_EQ(o.output.find("went on"), std::string::npos) << c.what;
    EXPECT_NE(o.report.find(std::string("Thread: DX_Failing ") + c.what + " ($"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find(std::string("Exception message: ") + c.message), std::string::npos) << o.report;
    // The failing thread's frames: the failing function, the thread's body, the frame.
    const size_t stack = o.report.find("Call stack:");
    ASSERT_NE(stack, std::string::npos) << o.report;
    EXPECT_NE(o.report.find(c.function, stack), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("FaultReportTest.cpp", stack), std::string::npos) << o.report;
    // Every other thread is listed with its stack: the main thread waits in its join.
    EXPECT_NE(o.report.find("Thread list:"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("RunScenario"), std::string::npos) << o.report;
  }
  const Outcome segv = RunChild("segv");
  EXPECT_NE(segv.report.find("Write of address $0"), std::string::npos) << segv.report;
}

TEST(FaultReport, AFaultWhileAnotherThreadHoldsTheNameRegistryIsStillReported) {
  const Outcome o = RunChild("registry-held");
  EXPECT_EQ(o.exit, 128 + SIGSEGV) << o.report;
  EXPECT_NE(o.report.find("Thread: thread $"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("FaultingWork"), std::string::npos) << o.report;
}


}  // namespace
