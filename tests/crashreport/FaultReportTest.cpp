// Exceptions of every kind in a child process: a throw that escapes a worker's function, a
// segmentation fault, a division by zero and an abort, each in its own named thread. The handling
// thread writes the report (its header, the failing thread's section with its frames, every other
// thread, and for a fault the registers, the stack and the failing code); after a fault or an
// abort the child ends with the signal's default action. Nothing in the signal handler allocates
// or locks: a fault while another thread holds the thread-name registry is still reported. The
// same fault in a second run folds into the first run's report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <link.h>

#include <cinttypes>
#include <cstdio>

#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/TextTools.h"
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
// Known registers and two known stack words, then a write to address 0.
__attribute__((noinline)) void KnownStateWork() {
  asm volatile(
      "movabs $0x1122334455667788, %%rbx\n\t"
      "movabs $0x0123456789abcdef, %%r12\n\t"
      "movabs $0x5a5a5a5a5a5a5a5a, %%r13\n\t"
      "push %%r13\n\t"
      "push %%rbx\n\t"
      "xor %%eax, %%eax\n\t"
      "movl $1, (%%rax)" ::: "rax", "rbx", "r12", "r13", "memory");
}

// The load address of the program (its addresses in the report less this are objdump's).
uintptr_t ProgramBias() {
  uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uintptr_t*>(out) = info->dlpi_addr;
        return 1;  // the program comes first
      },
      &bias);
  return bias;
}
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
                   : what == "known" ? &KnownStateWork
                   : &AbortingWork;
  std::printf("bias %" PRIxPTR "\n", ProgramBias());
  std::fflush(stdout);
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

Outcome RunChild(const std::string& what, TempDir* keep = nullptr) {
  TempDir own;
  TempDir& dir = keep ? *keep : own;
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

// The section of a thread whose title begins so, up to the next blank line.
std::string SectionOf(const std::string& report, const std::string& titleStart) {
  const size_t at = report.find("\r\n\r\n" + titleStart);
  if (at == std::string::npos) return std::string();
  const size_t end = report.find("\r\n\r\n", at + 4);
  return report.substr(at + 4, (end == std::string::npos ? report.size() : end) - at - 4);
}

TEST(FaultReport, AThrowThatEscapesAWorkerIsReportedAndTheProcessGoesOn) {
  const Outcome o = RunChild("throw");
  EXPECT_EQ(o.exit, 0) << o.report;
  EXPECT_NE(o.output.find("went on"), std::string::npos);
  EXPECT_EQ(o.report.rfind("date/time", 0), 0u) << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), "std::runtime_error") << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception message"), "worker failure.") << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception number"), "1") << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "callstack crc").size(), 31u) << o.report;
  // The section of the throwing thread begins at the throw.
  const std::string section = SectionOf(o.report, "DX_Failing throw ($");
  ASSERT_FALSE(section.empty()) << o.report;
  EXPECT_NE(section.find("ThrowingWork"), std::string::npos) << section;
  // A C++ exception has no registers to show.
  EXPECT_EQ(o.report.find("\r\n\r\ncpu registers:"), std::string::npos);
  EXPECT_EQ(o.report.substr(o.report.size() - 4), "\r\n\r\n");
}

TEST(FaultReport, FaultsAreReportedThenEndTheProcessWithTheirDefaultAction) {
  struct Case {
    const char* what;
    int signal;
    const char* className;
    const char* message;
    const char* function;
  } cases[] = {
      {"segv", SIGSEGV, "EAccessViolation (SIGSEGV)", "Access violation at address ", "FaultingWork"},
      {"fpe", SIGFPE, "EZeroDivide (SIGFPE)", "Division by zero", "DividingWork"},
      {"abort", SIGABRT, "BcbTermination (SIGABRT)", "Abnormal program termination", "AbortingWork"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunChild(c.what);
    if (c.signal == SIGSEGV) {
      EXPECT_NE(o.report.find("Write of address $0"), std::string::npos) << o.report;
    }
    EXPECT_EQ(o.exit, 128 + c.signal) << c.what << "\n" << o.report;
    EXPECT_EQ(o.output.find("went on"), std::string::npos) << c.what;
    EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), c.className) << o.report;
    EXPECT_EQ(ReportHeaderValue(o.report, "exception message").rfind(c.message, 0), 0u) << o.report;
    // The failing thread's section: the failing function first, then the thread's body.
    const std::string section = SectionOf(o.report, std::string("DX_Failing ") + c.what + " ($");
    ASSERT_FALSE(section.empty()) << o.report;
    EXPECT_NE(section.find(c.function), std::string::npos) << section;
    EXPECT_NE(section.find("FaultReportTest.cpp"), std::string::npos) << section;
    // Every other thread has its section: the main thread waits in its join.
    EXPECT_NE(o.report.find("RunChildModeIfAsked", o.report.find(section) + section.size()), std::string::npos) << o.report;
    for (const char* title : {"cpu registers:", "stack dump:", "disassembling:"})
      EXPECT_NE(o.report.find(std::string("\r\n\r\n") + title), std::string::npos) << title << "\n" << o.report;
  }
}

TEST(FaultReport, RegistersStackDumpAndDisassemblyShowTheFaultsState) {
  const Outcome o = RunChild("known");
  ASSERT_EQ(o.exit, 128 + SIGSEGV) << o.report;
  const std::string registers = ReportSectionText(o.report, "cpu registers");
  EXPECT_NE(registers.find("\r\nrbx = 1122334455667788"), std::string::npos) << registers;
  EXPECT_NE(registers.find("\r\nr12 = 0123456789abcdef"), std::string::npos) << registers;
  EXPECT_NE(registers.find("\r\nrax = 0000000000000000"), std::string::npos) << registers;
  // rsp points at the two words pushed last: rbx's value, then r13's.
  const std::string dump = ReportSectionText(o.report, "stack dump");
  const size_t rspAt = registers.find("rsp = ");
  ASSERT_NE(rspAt, std::string::npos);
  const std::string rsp = registers.substr(rspAt + 6, 16);
  EXPECT_EQ(dump.find("\r\n" + rsp + "  88 77 66 55 44 33 22 11 - 5a 5a 5a 5a 5a 5a 5a 5a  .wfUD3\".ZZZZZZZZ"), 0u) << dump;
  // The listing marks the faulting instruction; objdump shows the same one at that address.
  const std::string listing = ReportSectionText(o.report, "disassembling");
  const size_t ripAt = registers.find("rip = ");
  const std::string rip = registers.substr(ripAt + 6, 16);
  const size_t marked = listing.find("\r\n" + rip + " ");
  ASSERT_NE(marked, std::string::npos) << listing;
  const std::string line = listing.substr(marked + 2, listing.find("\r\n", marked + 2) - marked - 2);
  const size_t mark = line.find("> ");
  ASSERT_NE(mark, std::string::npos) << line;
  std::string mine = line.substr(mark + 2);
  mine.erase(std::remove(mine.begin(), mine.end(), ' '), mine.end());

  uintptr_t bias = 0;
  ASSERT_EQ(std::sscanf(o.output.c_str(), "bias %" SCNxPTR, &bias), 1) << o.output;
  const uintptr_t at = std::stoull(rip, nullptr, 16) - bias;
  char command[512];
  std::snprintf(command, sizeof command, "objdump -d -M intel --no-show-raw-insn --start-address=0x%" PRIxPTR
                " --stop-address=0x%" PRIxPTR " /proc/%d/exe", at, at + 16, getpid());
  std::string objdump;
  if (FILE* pipe = popen(command, "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) objdump += buf;
    pclose(pipe);
  }
  char hexAt[32];
  std::snprintf(hexAt, sizeof hexAt, "%" PRIxPTR ":", at);
  const size_t found = objdump.find(hexAt);
  ASSERT_NE(found, std::string::npos) << objdump;
  std::string theirs = objdump.substr(found + std::strlen(hexAt), objdump.find('\n', found) - found - std::strlen(hexAt));
  for (const char* size : {"DWORD PTR ", "QWORD PTR "}) ReplaceText(theirs, size, "", false);
  theirs.erase(std::remove_if(theirs.begin(), theirs.end(), [](char ch) { return ch == ' ' || ch == '\t'; }), theirs.end());
  EXPECT_EQ(mine, theirs) << line << "\n" << objdump;
}

TEST(FaultReport, AFaultWhileAnotherThreadHoldsTheNameRegistryIsStillReported) {
  const Outcome o = RunChild("registry-held");
  EXPECT_EQ(o.exit, 128 + SIGSEGV) << o.report;
  EXPECT_NE(SectionOf(o.report, "thread $").find("FaultingWork"), std::string::npos) << o.report;
}

TEST(FaultReport, TheSameFaultInASecondRunFoldsIntoTheFirstRunsReport) {
  TempDir dir;
  const Outcome first = RunChild("segv", &dir);
  const Outcome second = RunChild("segv", &dir);
  ASSERT_EQ(second.exit, 128 + SIGSEGV);
  EXPECT_EQ(second.report.find("\r\ndate/time"), std::string::npos) << second.report;  // one report
  EXPECT_EQ(ReportHeaderValue(second.report, "count"), "2") << second.report;
  // The crashed thread's two checksums match; the other threads' stacks may differ.
  EXPECT_EQ(ReportHeaderValue(first.report, "callstack crc").substr(0, 20), ReportHeaderValue(second.report, "callstack crc").substr(0, 20));
}

}  // namespace
