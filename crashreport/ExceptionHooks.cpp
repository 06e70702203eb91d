#include "crashreport/ExceptionHooks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <thread>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/StackWalker.h"
#include "crashreport/TextTools.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/ThreadWalk.h"
#include "platform/ThreadFrame.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
struct sigaction g_previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;

thread_local bool t_inFault = false;
thread_local void* t_altStack = nullptr;

struct AltStackOwner {
  ~AltStackOwner() {
    if (!t_altStack) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    ::munmap(t_altStack, kAltStackSize);
    t_altStack = nullptr;
  }
};

// The command name of a process (/proc/PID/comm) into a buffer of 16 bytes; with what a signal
// handler may call.
void ReadProcessName(int pid, char (&name)[16]) {
  name[0] = '\0';
  char path[32] = "/proc/";
  char digits[12];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(pid); n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = 6;
  while (n > 0) path[at++] = digits[--n];
  for (const char* tail = "/comm"; *tail;) path[at++] = *tail++;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t got = ::read(fd, name, sizeof name - 1);
  ::close(fd);
  if (got < 0) got = 0;
  while (got > 0 && (name[got - 1] == '\n' || name[got - 1] == '\0')) --got;
  name[got] = '\0';
}

// A fault signal that another process sent and that landed in the handling thread (whose own
// faults are not blocked): handed on to the main thread, its sender kept, so that it is reported.
// True when it went.
bool PassSentSignalOn(int sig, const siginfo_t* info) {
  if (!info || info->si_code > 0 || sig == SIGABRT) return false;
  const auto self = static_cast<uint32_t>(::syscall(SYS_gettid));
  const pid_t process = ::getpid();
  if (self != ExceptionThreadId() || self == static_cast<uint32_t>(process)) return false;
  siginfo_t copy = *info;
  // A process may queue a signal with its sender to a thread of its own as SI_QUEUE only.
  if (copy.si_code == SI_USER || copy.si_code == SI_TKILL) copy.si_code = SI_QUEUE;
  return ::syscall(SYS_rt_tgsigqueueinfo, process, process, sig, &copy) == 0;
}

// In the failing thread: no allocation and no lock; the request lives on the (alternate) stack.
void OnFault(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  if (!t_inFault && PassSentSignalOn(sig, info)) {
    errno = saved;
    return;
  }
  if (!t_inFault) {
    t_inFault = true;
    ExceptionRequest r{};
    const auto* uc = static_cast<const ucontext_t*>(context);
    r.ExceptType = TExceptType::etNormal;
    r.Source = TExceptSource::esSystemExceptionHandler;
    r.CanContinue = false;
    r.Signal = sig;
    r.SignalCode = info ? info->si_code : 0;
    // A signal sent by a process carries the sender where a fault carries its address.
    r.Sent = info && info->si_code <= 0;
    if (r.Sent) {
      r.SenderPid = info->si_pid;
      r.SenderUid = info->si_uid;
      if (r.SenderPid > 0) ReadProcessName(r.SenderPid, r.SenderName);
    } else {
      r.FaultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    }
    r.Rip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    r.Rsp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    r.Rbp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    r.ErrorCode = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    static constexpr int kRegs[17] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_R8,  REG_R9, REG_R10,
                                      REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_RSP, REG_RBP};
    for (int i = 0; i < 17; ++i) r.Registers[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[kRegs[i]]);
    r.HasContext = true;
    r.ExceptAddr = r.Rip;
    r.Stack = CurrentThreadStack();
    RouteExceptionRequest(r);
  }
  // Then the default action: a fault happens again when the handler returns; a signal that was
  // sent (abort among them) is sent again and arrives as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (!info || info->si_code <= 0 || sig == SIGABRT)
    ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), sig);
  errno = saved;
}

[[noreturn]] void OnTerminate() {
  // An exception that nothing caught, or a terminate of its own: reported, then the abort ends
  // the process (the abort itself is not reported again).
  RouteCurrentException(TExceptSource::esBcbAbnormalProgramTermination, false);
  t_inFault = true;
  std::abort();
}

// A loop that throws again and again (what it needs is gone for good: memory, a descriptor) must
// not spin: after kReportedInARow exceptions in a row, each within kQuickRunMs of its run's start,
// the thread waits before each run (longer each time, at most kMostBackoffMs, so that a stop still
// ends it at once), its exceptions are counted instead of reported, and the error log says so; once
// a run lasts, or the loop ends, the log gives the streak's count.
constexpr int kReportedInARow = 3;
constexpr int64_t kQuickRunMs = 1000;
constexpr int kMostBackoffMs = 250;

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The message of the exception being handled.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of an unknown class";
  }
}

std::string ThreadTitle(TThreadID self) {
  const std::string name = ThreadName(self);
  return name.empty() ? FormatHex(self) : name;
}

// Once a streak is over (a run lasted, or the loop ended): how long it was.
void TellStreakEnd(TThreadID self, int streak) {
  if (streak <= kReportedInARow) return;
  TellReportLine("The thread " + ThreadTitle(self) + " had thrown " + std::to_string(streak) +
                 " exceptions in a row, the last " + std::to_string(streak - kReportedInARow) + " of them not reported");
}

// Every thread the server starts: its own signal stack, its creator recorded for the reports, and
// an exception that escapes its function reported and stopped there, so that the process goes on;
// a loop that others wait on runs again after the report, under its name still.
void ThreadFrame(void (*body)(void*), void* arg, const platform::ThreadCreator& creator,
                 platform::AfterException after) {
  // The thread's walks end at this frame's return address: above it lie only the thread
  // library's start and the thread's own data.
  NoteThreadStack(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 2 * sizeof(void*));
  EnsureAlternateSignalStack();
  AltStackOwner owner;
  const TThreadID self = CurrentThreadId();
  if (creator.Address) SetThreadCreator(self, ThreadCreatorInfo{creator.Address, creator.ThreadId, creator.Text});
  if (!creator.Name.empty()) AssignThreadName(self, creator.Name);
  int streak = 0;
  for (;;) {
    const int64_t started = MonotonicMs();
    std::string message;
    try {
      body(arg);
      TellStreakEnd(self, streak);
      break;
    } catch (...) {
      const bool quick = MonotonicMs() - started < kQuickRunMs;
      if (!quick) TellStreakEnd(self, streak);
      streak = quick ? streak + 1 : 1;
      if (streak <= kReportedInARow || after != platform::AfterException::RunAgain)
        RouteCurrentException(TExceptSource::esThreadFrame, true);
      else if (streak == kReportedInARow + 1)
        message = CurrentMessage();
    }
    if (after != platform::AfterException::RunAgain) break;
    if (!message.empty())
      TellReportLine("The thread " + ThreadTitle(self) + " throws again and again (" + std::to_string(streak) +
                     " exceptions in a row, the last: " + message + "); it waits up to " +
                     std::to_string(kMostBackoffMs) + " ms before each new run, and its further exceptions are " +
                     "counted, not reported, until a run lasts");
    if (streak > kReportedInARow)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kMostBackoffMs, 10 << std::min(streak - kReportedInARow - 1, 8))));
  }
  RemoveThreadEntry(self);
}

}  // namespace

void EnsureAlternateSignalStack() {
  if (t_altStack) return;
  void* p = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return;
  stack_t st{};
  st.ss_sp = p;
  st.ss_size = kAltStackSize;
  if (sigaltstack(&st, nullptr) != 0) {
    ::munmap(p, kAltStackSize);
    return;
  }
  t_altStack = p;
}

void InstallExceptionHooks() {
  if (g_installed) return;
  g_installed = true;
  NoteThreadStack(0);
  EnsureAlternateSignalStack();
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = &OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(kFaultSignals[i], &sa, &g_previous[i]);
  }
  InstallThreadWalkSignal();
  g_previousTerminate = std::set_terminate(&OnTerminate);
  platform::SetThreadFrameHook(&ThreadFrame);
}

void RemoveExceptionHooks() {
  if (!g_installed) return;
  g_installed = false;
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    sigaction(kFaultSignals[i], &g_previous[i], nullptr);
  std::set_terminate(g_previousTerminate);
  platform::SetThreadFrameHook(nullptr);
}
