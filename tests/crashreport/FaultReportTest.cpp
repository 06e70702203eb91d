// Exceptions of every kind in a child process: a throw that escapes a worker's function, a
// segmentation fault, a division by zero and an abort, each in its own named thread. The handling
// thread writes the report (its header, the failing thread's section with its frames, every other
// thread, and for a fault the registers, the stack and the failing code); after a fault or an
// abort the child ends with the signal's default action. Nothing in the signal handler allocates
// or locks: a fault while another thread holds the thread-name registry is still reported. The
// same fault in a second run folds into the first run's report.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <link.h>

#include <cinttypes>
#include <cstdio>

#include "crashreport/BugReportFile.h"
#include "crashreport/EmergencyReport.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/FreezeWatch.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/TextTools.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TIZESettings.h"
#include "platform/MessageQueue.h"
#include "platform/ThreadFrame.h"
#include "support/ChildMode.h"
#include "support/ReportFiles.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace {

__attribute__((noinline)) void ThrowingWork() { throw std::runtime_error("worker failure"); }
__attribute__((noinline)) void FaultingWork() { asm volatile("xor %%eax, %%eax\n\tmovl $1, (%%rax)" ::: "rax", "memory"); }
__attribute__((noinline)) void DividingWork() {
  asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "rax", "rcx", "rdx");
}
__attribute__((noinline)) void AbortingWork() { std::abort(); }

// A store through a null pointer inlined into its caller: the report shows the inlined function at
// the store's line and then its caller at the line of the call. (In assembly: a store the
// sanitizers would stop before it faults.)
int* volatile g_nowhere = nullptr;
constexpr int kStoreLine = __LINE__ + 2;
[[gnu::always_inline]] inline void StoreThroughNowhere() {
  asm volatile("movl $1, (%0)" ::"r"(g_nowhere) : "memory");
}
constexpr int kInlinedCallLine = __LINE__ + 3;
__attribute__((noinline)) void InliningWork() {
  asm volatile("" ::: "memory");
  StoreThroughNowhere();
  asm volatile("" ::: "memory");
}
// A fault inside the C library, in a function it does not export by name.
const char* volatile g_badText = reinterpret_cast<const char*>(16);
__attribute__((noinline)) void LibcWork() {
  std::printf("%zu\n", std::strlen(g_badText));
}
// A fault the preloaded shim makes (tests/crashreport/ReportFaultShim.c), by its function's name.
void CallShim(const char* name) {
  if (auto fault = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, name))) fault();
  std::printf("no shim\n");
}
// The shim's break of the heap, then its allocation: the allocator aborts inside.
__attribute__((noinline)) void HeapWork() { CallShim("CorruptHeapTopAndAllocate"); }
// The shim's poison of the heap, then a fault: the handling thread's first allocation faults.
__attribute__((noinline)) void PoisonedHeapWork() {
  CallShim("PoisonUnsortedBin");
  FaultingWork();
}
// Faults while this thread holds a lock the report needs, or one its line needed (the log echoes
// its lines on standard error).
__attribute__((noinline)) void LoaderLockWork() { CallShim("FaultInsideLoaderLock"); }
__attribute__((noinline)) void StderrLockWork() { CallShim("FaultHoldingStderr"); }
// A recursion without end, each call with a frame of its own.
volatile bool g_deeper = true;
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[96];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return g_deeper ? Recurse(depth + 1) + frame[0] : 0;
}
__attribute__((noinline)) void OverflowWork() { std::printf("%d\n", Recurse(0)); }
// A task that never ends, in the thread that pumps the main queue.
__attribute__((noinline)) void FreezingTask() {
  for (;;) ::pause();
}

// With the freeze watch on (a tenth of a second), the main thread pumps a queue until a task
// stops it; each report saved is told on standard output.
int RunFrozenMainThread() {
  auto settings = TIZESettings::MainModuleSettings();
  settings->SetPropBool("CheckFreeze", true);
  settings->SetPropInt("FreezeTimeout", 100);
  InstallExceptionLibrary();
  platform::MessageQueue queue;
  SetMainThreadQueue(&queue);
  std::printf("watching %d\n", FreezeWatchThreadId() != 0 ? 1 : 0);
  std::printf("pid %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  queue.Post([] { FreezingTask(); });
  return queue.Run();
}

// Waits for a signal that another process sends.
__attribute__((noinline)) void WaitingWork() {
  std::printf("waiting\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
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
  const std::string what = args.at(0);
  // The error log's lines: a fault's through the writer that needs no lock, on standard output;
  // the others through the hook, which echoes them on standard error as the service's log does.
  SetFaultLineWriter([](const char* line) {
    ssize_t ignored = ::write(1, "logged: ", 8) + ::write(1, line, std::strlen(line)) + ::write(1, "\n", 1);
    (void)ignored;
  });
  SetReportLineHook([](const std::string& line) {
    std::fprintf(stderr, "Error: %s\n", line.c_str());
    std::printf("logged: %s\n", line.c_str());
    std::fflush(stdout);
  });
  if (what == "freeze") return RunFrozenMainThread();
  if (what == "undelivered") {
    // Every report goes to an upload script and by mail, whose receivers (args 2 and 3) are down.
    auto settings = TIZESettings::MainModuleSettings();
    settings->SetPropBool("AutoSend", true);
    settings->SetPropBool("UploadViaHttp", true);
    settings->SetPropStr("HttpServer", "http://127.0.0.1:" + args.at(2) + "/upload.php");
    settings->SetPropInt("HttpPort", std::stoi(args.at(2)));
    settings->SetPropBool("MailAsSmtpClient", true);
    settings->SetPropStr("SmtpServer", "127.0.0.1");
    settings->SetPropInt("SmtpPort", std::stoi(args.at(3)));
    settings->SetPropStr("MailAddr", "developers@example.test");
    SetDeliveryFailedHook([](const std::string& line) {
      std::printf("logged: %s\n", line.c_str());
      std::fflush(stdout);
    });
  }
  if (what == "registry-held") {
    // Held from before the library starts, as by a thread that stopped for good: the library's
    // own threads, naming themselves as they start, must not wait for it (the handling thread did,
    // and a loaded machine let the holder in first now and then: the report was lost).
    static std::atomic<bool> held{false};
    std::thread holder([] {
      ThreadNamesLock().lock();
      held.store(true);
      std::this_thread::sleep_for(std::chrono::hours(1));
    });
    holder.detach();
    while (!held.load()) std::this_thread::yield();
  }
  if (what == "handler-abort") {
    // The handling thread itself fails while it handles the fault: its abort in a handler of the
    // main phase.
    RegisterExceptionHandler([](TIZEException&, bool&) { std::abort(); });
  }
  InstallExceptionLibrary();
  void (*work)() = what == "throw" ? &ThrowingWork
                   : what == "heap" ? &HeapWork
                   : what == "handler-heap" ? &PoisonedHeapWork
                   : what == "loader-held" ? &LoaderLockWork
                   : what == "stderr-held" ? &StderrLockWork
                   : what == "overflow" ? &OverflowWork
                   : what == "segv" || what == "registry-held" || what == "undelivered" || what == "handler-abort" ||
                           what == "handler-loader"
                       ? &FaultingWork
                   : what == "fpe" ? &DividingWork
                   : what == "known" ? &KnownStateWork
                   : what == "inline" ? &InliningWork
                   : what == "libc" ? &LibcWork
                   : what == "sent" ? &WaitingWork
                   : &AbortingWork;
  std::printf("bias %" PRIxPTR "\n", ProgramBias());
  std::printf("pid %d\n", static_cast<int>(::getpid()));
  auto body = [work, what] {
    if (what != "registry-held") AssignThreadName(CurrentThreadId(), "DX_Failing " + what);
    work();
  };
  std::printf("start line %d\n", __LINE__ + 1);
  std::thread worker = platform::FramedThread(body);
  std::printf("join line %d\n", __LINE__ + 2);
  std::fflush(stdout);
  worker.join();
  std::printf("went on\n");
  std::fflush(stdout);
  return 0;
}
ChildModeRegistration g_scenario("crash-scenario", &RunScenario);

struct Outcome {
  int exit = -1;
  std::string file;  // where the report was asked to go
  std::string report;
  std::string output;
  std::string errors;  // the child's standard error
};

// Runs a scenario in a child; onLine sees each line of its output as it comes.
Outcome RunChild(const std::string& what, TempDir* keep = nullptr,
                 const std::function<void(const std::string& line, pid_t child)>& onLine = nullptr,
                 const std::vector<std::string>& more = {}) {
  TempDir own;
  TempDir& dir = keep ? *keep : own;
  const std::string file = dir.Path("bugreport.txt");
  // The sanitizers keep their hands off these signals in the child.
  setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0", 1);
  std::vector<std::string> args{what, file};
  args.insert(args.end(), more.begin(), more.end());
  ChildProcess child = StartChildMode("crash-scenario", args, dir.Path("stderr.txt"));
  Outcome o;
  std::string line;
  while (ReadChildLine(child, line, 60000)) {
    o.output += line + "\n";
    if (onLine) onLine(line, child.Pid);
  }
  o.exit = WaitChild(child, 60000);
  o.file = file;
  o.report = PathExists(file) ? ReadFileBytes(file) : std::string();
  o.errors = ReadFileBytes(dir.Path("stderr.txt"));
  return o;
}

// A number the child printed after a label ("join line 123").
int PrintedNumber(const std::string& output, const std::string& label) {
  const size_t at = output.find(label + " ");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size() + 1);
}

// One line of a call stack, by its columns: address, offset, module, unit, line, distance from the
// function's first line, function.
struct FrameLine {
  std::string address, offset, module, unit, line, relLine, function;
};
std::vector<FrameLine> FramesOf(const std::string& section) {
  std::vector<FrameLine> frames;
  std::istringstream lines(section);
  std::string title;
  std::getline(lines, title);
  for (std::string text; std::getline(lines, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    FrameLine f;
    if (w.size() >= 7 && (w[5][0] == '+' || w[5][0] == '-')) {
      f = {w[0], w[1], w[2], w[3], w[4], w[5], ""};
      for (size_t i = 6; i < w.size(); ++i) f.function += (i > 6 ? " " : "") + w[i];
    } else {
      f.address = text;  // a remark or a frame without lines: kept whole
    }
    frames.push_back(f);
  }
  return frames;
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
  // In the program, and inside a shared library at another load address each run: the checksums
  // count the frames by their offsets in their functions or modules.
  for (const char* what : {"segv", "libc"}) {
    TempDir dir;
    const Outcome first = RunChild(what, &dir);
    const Outcome second = RunChild(what, &dir);
    ASSERT_EQ(second.exit, 128 + SIGSEGV) << what;
    EXPECT_EQ(second.report.find("\r\ndate/time"), std::string::npos) << second.report;  // one report
    EXPECT_EQ(ReportHeaderValue(second.report, "count"), "2") << second.report;
    // The crashed thread's two checksums match; the other threads' stacks may differ.
    EXPECT_EQ(ReportHeaderValue(first.report, "callstack crc").substr(0, 20),
              ReportHeaderValue(second.report, "callstack crc").substr(0, 20))
        << what;
  }
}

TEST(FaultReport, FramesShowTheLinesOfTheirCallsAndTheChainOfInlinedCalls) {
  const Outcome o = RunChild("inline");
  ASSERT_EQ(o.exit, 128 + SIGSEGV) << o.report;
  const std::vector<FrameLine> frames = FramesOf(SectionOf(o.report, "DX_Failing inline ($"));
  ASSERT_GE(frames.size(), 3u) << o.report;
  // The store inside the inlined function, at its own line, one line below the function's name.
  EXPECT_NE(frames[0].function.find("StoreThroughNowhere"), std::string::npos) << o.report;
  EXPECT_EQ(frames[0].unit, "crashreport/FaultReportTest.cpp") << o.report;
  EXPECT_EQ(frames[0].line, std::to_string(kStoreLine)) << o.report;
  EXPECT_EQ(frames[0].relLine, "+1") << o.report;
  // Then the function it was inlined into, at the same address, standing at the call.
  EXPECT_NE(frames[1].function.find("InliningWork"), std::string::npos) << o.report;
  EXPECT_EQ(frames[1].address, frames[0].address) << o.report;
  EXPECT_EQ(frames[1].line, std::to_string(kInlinedCallLine)) << o.report;
  EXPECT_EQ(frames[1].relLine, "+2") << o.report;
  // The thread was started by the main thread: its place of start comes last, under a heading.
  const std::string pid = FormatHex(static_cast<uint64_t>(std::stoul(o.output.substr(o.output.find("pid ") + 4))));
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[frames.size() - 2].address, ">> created by main thread (" + pid + ") at:") << o.report;
  EXPECT_NE(frames.back().function.find("RunScenario"), std::string::npos) << o.report;
  EXPECT_EQ(frames.back().line, std::to_string(PrintedNumber(o.output, "start line"))) << o.report;
  // The main thread waits at the line of its join (a walk through the sanitizers' frames in the
  // system's libraries may not reach it there).
  const std::vector<FrameLine> main = FramesOf(SectionOf(o.report, "main thread (" + pid + "):"));
  const auto scenario = std::find_if(main.begin(), main.end(),
                                     [](const FrameLine& f) { return f.function.find("RunScenario") != std::string::npos; });
#ifndef CARDHALL_SANITIZED
  ASSERT_NE(scenario, main.end()) << o.report;
#endif
  if (scenario != main.end()) {
    EXPECT_EQ(scenario->line, std::to_string(PrintedNumber(o.output, "join line"))) << o.report;
  }
}

// The lines the child wrote to its error log (standard output, "logged: " first).
std::vector<std::string> LoggedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("logged: ", 0) == 0) lines.push_back(line.substr(8));
  return lines;
}

// The child's scenario with the shim preloaded and the environment given, restored after.
Outcome RunShimmed(const std::string& what, const std::vector<std::pair<std::string, std::string>>& env) {
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  setenv("LD_PRELOAD", CARDHALL_FAULT_SHIM, 1);
  const Outcome o = RunChild(what);
  unsetenv("LD_PRELOAD");
  for (const auto& [name, value] : env) unsetenv(name.c_str());
  return o;
}

TEST(FaultReport, AFaultInsideTheAllocatorStillLeavesAReportAndALogLine) {
  // The shim breaks the heap and allocates: the allocator aborts while it holds its lock. With one
  // arena for every thread (an operator may set that), the handling thread cannot allocate.
  const Outcome o = RunShimmed("heap", {{"MALLOC_ARENA_MAX", "1"}});
  ASSERT_EQ(o.output.find("no shim"), std::string::npos) << o.output;
  EXPECT_EQ(o.exit, 128 + SIGABRT) << o.output << o.errors;
  EXPECT_NE(o.errors.find("corrupted top size"), std::string::npos) << o.errors;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), "BcbTermination (SIGABRT)") << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception message").rfind("Abnormal program termination", 0), 0u) << o.report;
  // The faulting thread's stack: the allocator's caller and the thread's own work.
  const std::string section = SectionOf(o.report, "DX_Failing heap ($");
  ASSERT_FALSE(section.empty()) << o.report;
  EXPECT_NE(section.find("CorruptHeapTopAndAllocate"), std::string::npos) << section;
  EXPECT_NE(section.find("HeapWork"), std::string::npos) << section;
  const std::vector<std::string> logged = LoggedLines(o.output);
  ASSERT_EQ(logged.size(), 1u) << o.output;
#ifndef CARDHALL_SANITIZED
  // The short report, made without memory, and its line in the error log.
  EXPECT_NE(ReportHeaderValue(o.report, "report").find("the memory allocator could not be used"), std::string::npos)
      << o.report;
  EXPECT_NE(o.report.find("\r\ncpu registers:\r\nrax = "), std::string::npos) << o.report;
  EXPECT_NE(ReportSectionText(o.report, "modules").find("cardhall_fault_shim"), std::string::npos) << o.report;
  EXPECT_EQ(logged[0], "An exception report was written to " + o.file +
                           " (short, written without memory: the memory allocator could not be used)");
#else
  // The sanitizers' allocator is not the broken one: the whole report.
  EXPECT_EQ(logged[0], "An exception report was written to " + o.file);
#endif
}

// The worst cases of a fault's report, made real by the preloaded shim: the handling thread faults
// while it reports (its abort in a handler; its first allocation, which follows a poisoned heap;
// the loader's lock it takes); the faulting thread holds a lock the report needs (the loader's,
// inside a module-list callback) or one the error log's echo would (standard error's). Each leaves
// one whole report, the short one where the report could not be made, one line in the error log
// naming it, and the process ends with its signal.
TEST(FaultReport, AFaultWhoseReportMeetsTheWorstLeavesOneWholeReportAndOneLogLine) {
  const std::string handlerFaulted = "the handling thread faulted while it composed the report";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string reason;        // the short report's; empty for the whole report
    const char* function;      // a function of the faulting thread's section
    const char* firstFrame;    // how its first frame ends, when the case says
  } cases[] = {
      {"handler-abort", {}, handlerFaulted, "FaultingWork", nullptr},
      {"handler-loader", {{"CARDHALL_TEST_FAULT_IN_THREAD", "zubExcept - Han"}}, handlerFaulted, "FaultingWork", nullptr},
#ifndef CARDHALL_SANITIZED
      // (An optimised build calls FaultingWork last, by a jump: the caller's frame is gone.)
      {"handler-heap", {{"MALLOC_ARENA_MAX", "1"}}, handlerFaulted, "FaultingWork", nullptr},
#else
      // The sanitizers' allocator is not the poisoned one: the whole report.
      {"handler-heap", {{"MALLOC_ARENA_MAX", "1"}}, "", "PoisonedHeapWork", nullptr},
#endif
      // The callback faults at its first instruction: named by itself, not by what lies before.
      {"loader-held", {}, "the program loader's lock was held", "FaultInsideLoaderLock", "  FaultAtEntry + 0x0"},
      {"stderr-held", {}, "", "FaultHoldingStderr", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunShimmed(c.what, c.env);
    ASSERT_EQ(o.output.find("no shim"), std::string::npos) << o.output;
    EXPECT_TRUE(o.exit == 128 + SIGSEGV || (std::string(c.what) == "handler-abort" && o.exit == 128 + SIGABRT))
        << o.exit << "\n" << o.output << o.errors;
    EXPECT_EQ(CountReports(o.report), 1) << o.report;
    EXPECT_EQ(o.report.substr(o.report.size() >= 4 ? o.report.size() - 4 : 0), "\r\n\r\n") << o.report;
    EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), "EAccessViolation (SIGSEGV)") << o.report;
    // The short report's section is titled with the thread's system name: its full name lies in
    // the registry, behind a lock.
    const std::string section = SectionOf(o.report, "DX_Failing ");
    EXPECT_NE(section.find(c.function), std::string::npos) << o.report;
    const std::vector<std::string> logged = LoggedLines(o.output);
    ASSERT_EQ(logged.size(), 1u) << o.output;
    if (c.reason.empty()) {
      EXPECT_EQ(ReportHeaderValue(o.report, "report"), "") << o.report;
      EXPECT_EQ(ReportHeaderValue(o.report, "callstack crc").size(), 31u) << o.report;
      EXPECT_EQ(logged[0], "An exception report was written to " + o.file);
    } else {
      EXPECT_NE(ReportHeaderValue(o.report, "report").find(c.reason), std::string::npos) << o.report;
      EXPECT_EQ(logged[0], "An exception report was written to " + o.file + " (short, written without memory: " +
                               c.reason + ")");
    }
    if (c.firstFrame) {
      std::istringstream lines(section);
      std::string line;
      for (int i = 0; i < 3; ++i) std::getline(lines, line);  // the title, the remark, the first frame
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_TRUE(line.size() >= std::strlen(c.firstFrame) && line.compare(line.size() - std::strlen(c.firstFrame), std::string::npos, c.firstFrame) == 0)
          << section;
    }
  }
}

// A recursion without end overflows its thread's stack (its stack pointer lies in the guard page
// below the stack): the report shows the recursion's first cycle, a note of the cycles left out,
// and then its callers, down to the thread's start. The short report, made when the handling
// thread faults too, lists each address once and then the callers.
TEST(FaultReport, AStackOverflowShowsTheRecursionOnceAndItsCallers) {
  const Outcome o = RunChild("overflow");
  ASSERT_EQ(o.exit, 128 + SIGSEGV) << o.output << o.errors;
  EXPECT_EQ(CountReports(o.report), 1) << o.report.substr(0, 4000);
  const std::string section = SectionOf(o.report, "DX_Failing overflow ($");
  const std::vector<FrameLine> frames = FramesOf(section);
  const auto count = [&](const std::vector<FrameLine>& in, const char* function) {
    return std::count_if(in.begin(), in.end(), [&](const FrameLine& f) {
      return f.function.find(function) != std::string::npos || f.address.find(function) != std::string::npos;
    });
  };
  // The faulting frame, one recursive call and the note of the rest (an optimised build adds the
  // copies of the function it made for the first calls).
  EXPECT_GE(count(frames, "Recurse"), 2) << section;
  EXPECT_LE(count(frames, "Recurse"), 6) << section;
  EXPECT_NE(section.find("\r\n>> the frame above repeats "), std::string::npos) << section;
  EXPECT_EQ(count(frames, "OverflowWork"), 1) << section;
  EXPECT_GE(count(frames, "RunScenario"), 1) << section;

  const Outcome shortOne = RunShimmed("overflow", {{"CARDHALL_TEST_FAULT_IN_THREAD", "zubExcept - Han"}});
  ASSERT_EQ(shortOne.exit, 128 + SIGSEGV) << shortOne.output << shortOne.errors;
  EXPECT_EQ(CountReports(shortOne.report), 1) << shortOne.report.substr(0, 4000);
  const std::string listed = SectionOf(shortOne.report, "DX_Failing over");
  EXPECT_NE(ReportHeaderValue(shortOne.report, "report").find("the handling thread faulted"), std::string::npos)
      << shortOne.report;
  EXPECT_NE(listed.find("OverflowWork"), std::string::npos) << listed;
  EXPECT_NE(listed.find("ThreadFrame"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" repeats of addresses above left out"), std::string::npos) << listed;
}

// A port on loopback where nothing answers: bound, never listening, for as long as it lives.
class DeadPort {
 public:
  DeadPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof in;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &len) == 0)
      port_ = ntohs(in.sin_port);
  }
  ~DeadPort() { ::close(fd_); }
  std::string Port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(FaultReport, AReportThatNoChannelTakesSaysWhichChannelFailedAndWhy) {
  DeadPort upload, mail;
  const Outcome o = RunChild("undelivered", nullptr, nullptr, {upload.Port(), mail.Port()});
  ASSERT_EQ(o.exit, 128 + SIGSEGV) << o.errors;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), "EAccessViolation (SIGSEGV)") << o.report;
  struct Expected {
    std::string channel;
  } channels[] = {
      {"upload to http://127.0.0.1:" + upload.Port() + "/upload.php: "},
      {"mail to developers@example.test through 127.0.0.1: "},
  };
  for (const Expected& e : channels) {
    const std::string line = "A bug report could not be sent by " + e.channel;
    // To the hook (the service's error log) and on standard error, each with a reason.
    const size_t logged = o.output.find("logged: " + line);
    ASSERT_NE(logged, std::string::npos) << o.output;
    const std::string reason = o.output.substr(logged + 8 + line.size(), o.output.find('\n', logged) - logged - 8 - line.size());
    EXPECT_GT(reason.size(), 3u) << o.output;
    EXPECT_NE(o.errors.find(line + reason + "\n"), std::string::npos) << o.errors;
  }
}

TEST(FaultReport, AMainThreadThatStopsAnsweringIsReportedFrozenAgainAndAgain) {
  int saved = 0;
  const Outcome o = RunChild("freeze", nullptr, [&saved](const std::string& line, pid_t child) {
    if (line.rfind("logged: An exception report was written to ", 0) == 0 && ++saved == 2) ::kill(child, SIGKILL);
  });
  ASSERT_EQ(saved, 2) << o.output << o.errors;
  EXPECT_NE(o.output.find("watching 1"), std::string::npos) << o.output;
  // The second report folded into the first: the same frozen stack.
  EXPECT_EQ(o.report.find("\r\ndate/time"), std::string::npos) << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "count"), "2") << o.report;
  EXPECT_EQ(ReportHeaderValue(o.report, "exception message"), "The application seems to be frozen.") << o.report;
  EXPECT_EQ(o.report.find("\r\nexception class"), std::string::npos) << o.report;
  // The main thread's section comes first and shows where it stands; the watch itself has none.
  const std::string pid = FormatHex(static_cast<uint64_t>(PrintedNumber(o.output, "pid")));
  const size_t first = o.report.find("\r\n\r\n");
  EXPECT_EQ(o.report.compare(first + 4, std::string("main thread (" + pid + "):").size(), "main thread (" + pid + "):"), 0)
      << o.report;
  EXPECT_NE(SectionOf(o.report, "main thread (").find("FreezingTask"), std::string::npos) << o.report;
  EXPECT_EQ(o.report.find("AntiFreezeThread"), std::string::npos) << o.report;
}

// The thread of a process whose system name begins so (0 when none).
pid_t ThreadOf(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  std::vector<pid_t> ids;
  if (DIR* d = opendir(tasks.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(d);
  }
  for (pid_t id : ids)
    if (ReadFileBytes(tasks + std::to_string(id) + "/comm").rfind(name, 0) == 0) return id;
  return 0;
}

// To the process (its main thread takes it), and to the handling thread, whose own faults are not
// blocked: it hands the signal on to the main thread, its sender kept.
TEST(FaultReport, AFaultSignalSentByAnotherProcessNamesTheSender) {
  for (const bool toHandler : {false, true}) {
    SCOPED_TRACE(toHandler ? "to the handling thread" : "to the process");
    const Outcome o = RunChild("sent", nullptr, [toHandler](const std::string& line, pid_t child) {
      if (line != "waiting") return;
      // Once the main thread sleeps in its join: a signal that stops it inside the allocator would
      // leave the report's own allocations waiting.
      ASSERT_TRUE(WaitUntil([&] { return ThreadInFutexWait(child, child); }, 60000));
      if (!toHandler) {
        ::kill(child, SIGSEGV);
        return;
      }
      const pid_t handler = ThreadOf(child, "zubExcept - Han");
      ASSERT_NE(handler, 0);
      ASSERT_EQ(::syscall(SYS_tgkill, child, handler, SIGSEGV), 0);
    });
    ASSERT_EQ(o.exit, 128 + SIGSEGV) << o.report;
    EXPECT_EQ(ReportHeaderValue(o.report, "exception class"), "EExternalException (SIGSEGV)") << o.report;
    char self[16] = {};
    std::FILE* comm = std::fopen("/proc/self/comm", "r");
    ASSERT_NE(comm, nullptr);
    ASSERT_NE(std::fgets(self, sizeof self, comm), nullptr);
    std::fclose(comm);
    std::string name(self);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const std::string message = ReportHeaderValue(o.report, "exception message");
    EXPECT_EQ(message.rfind("Signal SIGSEGV sent by another process: " + FormatHex(static_cast<uint64_t>(::getpid())) +
                                " (" + name + "), user ",
                            0),
              0u)
        << o.report;
    EXPECT_EQ(message.find("Read of address"), std::string::npos) << message;
    EXPECT_NE(message.find("The thread was at address $"), std::string::npos) << message;
  }
}

}  // namespace
