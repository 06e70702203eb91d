#include "crashreport/ExceptionRouting.h"

#include <cxxabi.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "crashreport/BugReport.h"
#include "crashreport/BugReportFile.h"
#include "crashreport/CallStack.h"
#include "crashreport/EmergencyReport.h"
#include "crashreport/FreezeWatch.h"
#include "crashreport/ModuleList.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/ReportProgress.h"
#include "crashreport/StackText.h"
#include "crashreport/StackWalker.h"
#include "crashreport/TextTools.h"
#include "crashreport/TraceExport.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/ThreadWalk.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TIZESettings.h"
#include "platform/Futex.h"
#include "platform/ShellFolders.h"
#include "platform/ThreadName.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<uint32_t> g_threadId{0};
std::thread* g_thread = nullptr;  // never destroyed: a joinable thread at exit would end the process

std::mutex g_fileLock;
std::string& ReportFile() {
  static auto* file = new std::string;
  return *file;
}

std::mutex g_handlersLock;
struct Handler {
  TExceptEvent event;
  TExceptPhase phase;
};
std::map<int, Handler>& Handlers() {
  static auto* handlers = new std::map<int, Handler>;
  return *handlers;
}
int g_nextHandler = 1;

// The handling thread's state for the faulting thread that waits on it. The report needs locks
// that the faulting thread may hold for ever (it faulted inside the allocator, the loader or the
// time zone's code): the handling thread first takes each of them once (a probe), and a probe that
// does not come back within kProbeWaitMs lets the faulting thread write the short report itself.
// Also: whose request it was handling when it faulted itself, and whose report it has saved (the
// error log's line for a fault then comes from the faulting thread, which needs no lock for it).
enum Probe : uint32_t { kNoProbe, kAllocatorProbe, kLoaderProbe, kTimeZoneProbe };
std::atomic<uint32_t> g_probeFor{0}, g_probe{kNoProbe};
std::atomic<uint32_t> g_handling{0};
std::atomic<uint32_t> g_handlerFaulted{0};
std::atomic<uint32_t> g_emergencyWritten{0};
std::atomic<uint32_t> g_savedFor{0};
char g_savedLine[4096 + 512];  // the error log's line for that report
constexpr uint64_t kProbeWaitMs = 2000;
// How long a report may stand still (no step of its walks) before the faulting thread gives up on it.
constexpr uint64_t kStallMs = 30000;
// The request the calling thread handles (the handling thread's, or one handled in place).
thread_local const ExceptionRequest* g_current = nullptr;

const char* ProbeReason(uint32_t probe) {
  switch (probe) {
    case kAllocatorProbe: return "the memory allocator could not be used";
    case kLoaderProbe: return "the program loader's lock was held";
    default: return "the time zone's lock was held";
  }
}

// An allocation that takes the allocator's lock (too large for the thread's own cache): it waits
// for ever when the faulting thread holds that lock.
void ProbeAllocator() {
  void* p = std::malloc(64 * 1024);
  asm volatile("" : : "r"(p) : "memory");  // kept: a compiler may drop a malloc that is freed unused
  std::free(p);
}

// The loader's lock: the module list and the unwinder take it.
void ProbeLoader() {
  dl_iterate_phdr([](dl_phdr_info*, size_t, void*) { return 1; }, nullptr);
}

void RunProbes(uint32_t caller) {
  g_probe.store(kAllocatorProbe);
  g_probeFor.store(caller);
  ProbeAllocator();
  g_probe.store(kLoaderProbe);
  ProbeLoader();
  g_probe.store(kTimeZoneProbe);
  NoteLocalTimeOffset();  // localtime, under the time zone's lock
  g_probe.store(kNoProbe);
}

std::mutex g_timesLock;
int64_t g_times[10] = {};

std::mutex g_lineHookLock;
std::function<void(const std::string&)>& LineHook() {
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}

// The automatic save, once per exception: the complete report appended to the report file, and
// where it went (or why nowhere) told on standard error and in the error log. A fault's line is
// left to the faulting thread: the log's locks may be the ones it holds, and the process ends.
void AutoSaveReport(TIZEException& exception, bool afterSendCheck) {
  if (!exception.GetAutoSave()) return;
  if (exception.GetPropBool("AutoSaveIfNotSent") && (!afterSendCheck || exception.GetMailWasSent())) return;
  if (!exception.FirstAutoSave()) return;
  const std::string report = exception.GetBugReport(true);
  if (report.empty()) return;  // the filter said "no report"
  std::string file, where, failure;
  {
    std::lock_guard<std::mutex> lock(g_fileLock);
    file = ReportFile();
  }
  const bool saved = WriteBugReportToFile(file, report, exception, true, &where, &failure);
  const std::string told = saved ? "An exception was reported in " + where + "\n"
                                 : "An exception could not be written to " + (file.empty() ? BugReportFile() : file) + "\n";
  ssize_t ignored = ::write(2, told.data(), told.size());
  (void)ignored;
  const std::string line = saved ? "An exception report was written to " + where
                                 : "An exception report could not be written " + failure;
  if (g_current && g_current->Signal) {
    std::snprintf(g_savedLine, sizeof g_savedLine, "%s", line.c_str());
    g_savedFor.store(g_current->CallingThreadId);
    if (g_current->Done) platform::FutexWake(*g_current->Done);
    return;
  }
  TellReportLine(line);
}

// Registered on every exception when a report is saved, sent or copied automatically: acts on the
// first complete report. The program has no clipboard to copy it to.
void AutoReportCallback(bool complete, const std::string& bugReport, TIZEException* exception) {
  if (!complete || !exception->FirstCompleteCallback()) return;
  if (exception->GetPropBool("AutoSend") && !bugReport.empty()) DeliverBugReport(bugReport, *exception, true);
  if (!exception->GetPropBool("AutoClip")) exception->UnregisterBugReportCallback(&AutoReportCallback);
}

bool CompleteHandlerExists() {
  std::lock_guard<std::mutex> lock(g_handlersLock);
  for (const auto& [id, h] : Handlers())
    if (h.phase == TExceptPhase::epCompleteReport) return true;
  return false;
}

// What is left once the handlers have run: the complete report when something waits for it, then
// the automatic save.
void FinishAutoActions(TIZEException& exception) {
  if (exception.CriticalBugReportCallbackExists() || (exception.GetCallHandlers() && CompleteHandlerExists()))
    exception.GetBugReport(true);
  AutoSaveReport(exception, true);
}

void HandleExceptionRequest(const ExceptionRequest& r) {
  g_savedFor.store(0);
  RunProbes(r.CallingThreadId);
  g_current = &r;
  try {
    ReleaseMemoryInsurance();
    ClearReportTempFolder();  // what the previous report left there
    TIZEException exception(r);
    exception.SetPhase(TExceptPhase::epQuickFiltering);
    {
      std::lock_guard<std::mutex> lock(g_timesLock);
      for (int i = 9; i > 0; --i) g_times[i] = g_times[i - 1];
      g_times[0] = UtcSeconds();
    }
    bool handled = false;
    FireRegisteredHandlers(exception, handled);
    exception.SetPhase(TExceptPhase::epMainPhase);
    if (!handled) {
      if (exception.GetCreateScreenShot()) exception.GetScreenShot();
      // The cheap part of the report now; the stack walks when the complete report is asked for.
      if (exception.GetCreateBugReport()) {
        exception.GetBugReportHeader();
        exception.GetBugReportSections();
      }
      FireRegisteredHandlers(exception, handled);
    }
    exception.SetPhase(TExceptPhase::epPostProcessing);
    if (!handled) FireRegisteredHandlers(exception, handled);
    if (!handled) {
      if (exception.GetAutoSave() || exception.GetPropBool("AutoSend") || exception.GetPropBool("AutoClip"))
        exception.RegisterBugReportCallback(&AutoReportCallback, true);
      // Nothing is shown: no exception box runs in the service (every show setting is "nothing").
      FinishAutoActions(exception);
    }
    if (r.ReportOut) *r.ReportOut = exception.GetBugReport(true);
    ResetFreezeMisses();
    ReserveMemoryInsurance();
    RememberReportFiles();
    NoteLocalTimeOffset();
  } catch (...) {
  }
  g_current = nullptr;
}

void ExceptionThreadMain() {
  g_threadId.store(platform::CurrentThreadId());
  AssignThreadNameWithin(g_threadId.load(), "zubExcept - HandleExceptionThread", kNameWaitMs);
  for (;;) {
    ExceptionRequest r;
    size_t got = 0;
    while (got < sizeof r) {
      const ssize_t n = ::read(g_pipe[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
    if (!r.Done) break;  // the stop sentinel
    if (r.TraceRequest) {
      StartTraceThread(r.TraceLimit);  // in a thread of its own: the report walks this one too
    } else {
      g_handling.store(r.Signal ? r.CallingThreadId : 0);
      HandleExceptionRequest(r);
      g_handling.store(0);
      // A fault's thread left once its report was saved (its flag lay on its own stack, which the
      // process's end may be using again): it is not told.
      if (r.Signal && g_savedFor.load() == r.CallingThreadId) continue;
    }
    r.Done->store(1);
    platform::FutexWake(*r.Done);
  }
  AssignThreadNameWithin(platform::CurrentThreadId(), "", kNameWaitMs);
}

// A C++ class and its public and private bases, names comma-separated, the class first.
void AddClassAncestry(const std::type_info* type, std::string& out, int depth) {
  if (!type || depth > 16) return;
  const std::string name = DemangledTypeName(type->name());
  if (IsListItem(out, name, ',')) return;
  out += (out.empty() ? "" : ",") + name;
  if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(type)) {
    AddClassAncestry(single->__base_type, out, depth + 1);
  } else if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(type)) {
    for (unsigned i = 0; i < multiple->__base_count; ++i) AddClassAncestry(multiple->__base_info[i].__base_type, out, depth + 1);
  }
}

std::string ClassAncestry(const std::type_info* type) {
  std::string out;
  AddClassAncestry(type, out, 0);
  return out;
}

// The reserve: four regions of 4 MB only reserved and four of 512 KB committed, none accessible.
std::mutex g_reserveLock;
void* g_reserve[8] = {};

}  // namespace

void RouteExceptionRequest(ExceptionRequest& request) {
  auto nowMs = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
  };
  const auto self = static_cast<uint32_t>(::syscall(SYS_gettid));
  if (self == g_threadId.load()) {
    // A C++ exception of the handling thread itself is not reported. Its fault ends the process:
    // when it comes while the thread handles another fault (the allocator found broken), the
    // faulting thread writes what it can before this one's signal ends the process; otherwise
    // nobody else would, and this thread writes the short report of its own fault.
    if (!request.Signal) return;
    const uint32_t faulting = g_handling.load();
    if (faulting == 0) {
      request.CallingThreadId = self;
      WriteEmergencyReport(request, "the handling thread faulted while it composed a report");
      return;
    }
    g_handlerFaulted.store(faulting);
    for (const uint64_t start = nowMs(); g_emergencyWritten.load() != faulting && nowMs() - start < 5000;)
      platform::FutexWait(g_emergencyWritten, g_emergencyWritten.load(), 100);
    return;
  }
  std::atomic<uint32_t> done{0};
  request.Done = &done;
  request.CallingThreadId = self;
  // The freeze watch holds still while this is handled.
  HoldFreezeWatch(true);
  struct Release {
    ~Release() { HoldFreezeWatch(false); }
  } release;
  if (g_pipe[1] >= 0 && g_threadId.load() != 0 &&
      ::write(g_pipe[1], &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
    // A fault's thread leaves as soon as its report is saved (what the handling thread does after
    // that may wait on a lock this thread holds), and writes the error log's line for it. It
    // writes the short report itself when the handling thread faulted itself, when a probe of a
    // lock the report needs does not come back (this thread holds that lock), or when the report
    // stands still this long (another lock); a C++ exception's thread then goes on. A report that
    // is only slow is waited for.
    // Measured on the clock: a wait that a signal cuts short must not count as a whole step.
    uint32_t seen = ReportProgress();
    uint32_t seenProbe = kNoProbe;
    uint64_t probeSince = 0;
    for (uint64_t changed = nowMs(); done.load() == 0;) {
      if (request.Signal && g_savedFor.load() == self) {
        if (FaultLineWriter writer = CurrentFaultLineWriter()) writer(g_savedLine);
        return;
      }
      platform::FutexWait(done, 0, 100);
      if (done.load() != 0) break;
      const uint64_t now = nowMs();
      const uint32_t progress = ReportProgress();
      if (progress != seen) changed = now;
      seen = progress;
      const uint32_t probe = g_probeFor.load() == self ? g_probe.load() : static_cast<uint32_t>(kNoProbe);
      if (probe != seenProbe) {
        seenProbe = probe;
        probeSince = now;
      }
      if (!request.Signal) {
        if (now - changed >= kStallMs) return;
        continue;
      }
      if (g_savedFor.load() == self) continue;  // told at the top of the next turn
      const char* reason = nullptr;
      if (g_handlerFaulted.load() == self)
        reason = "the handling thread faulted while it composed the report";
      else if (probe != kNoProbe && now - probeSince >= kProbeWaitMs)
        reason = ProbeReason(probe);
      else if (now - changed >= kStallMs)
        reason = "the report stood still";
      if (reason) {
        WriteEmergencyReport(request, reason);
        g_emergencyWritten.store(self);
        platform::FutexWake(g_emergencyWritten);
        return;
      }
    }
    // Handled to the end without a save (no report asked for): nothing to tell, unless the save
    // came with the end.
    if (request.Signal && g_savedFor.load() == self)
      if (FaultLineWriter writer = CurrentFaultLineWriter()) writer(g_savedLine);
    return;
  }
  if (request.Signal == 0) HandleExceptionRequest(request);  // no handling thread: in place
}

void RouteCurrentException(TExceptSource source, bool canContinue) {
  try {
    ExceptionRequest r{};
    r.ExceptType = TExceptType::etNormal;
    r.Source = source;
    r.CanContinue = canContinue;
    std::string className = "Unknown", message = "Unknown", ancestry;
    if (std::exception_ptr p = std::current_exception()) {
      try {
        std::rethrow_exception(p);
      } catch (const std::exception& e) {
        className = DemangledTypeName(typeid(e).name());
        message = e.what();
      } catch (...) {
        if (const std::type_info* t = abi::__cxa_current_exception_type()) className = DemangledTypeName(t->name());
      }
      if (const std::type_info* t = abi::__cxa_current_exception_type()) ancestry = ClassAncestry(t);
    }
    std::snprintf(r.ClassName, sizeof r.ClassName, "%s", className.c_str());
    std::snprintf(r.Ancestry, sizeof r.Ancestry, "%s", ancestry.c_str());
    std::snprintf(r.Message, sizeof r.Message, "%s", message.c_str());
    std::vector<void*> frames = CurrentThrowFrames();
    r.Frames = frames.data();
    r.FrameCount = static_cast<int>(frames.size());
    r.ExceptAddr = frames.empty() ? 0 : reinterpret_cast<uintptr_t>(frames[0]);
    RouteExceptionRequest(r);
  } catch (...) {
  }
}

void StartExceptionThread() {
  if (g_thread) return;
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  // The handling thread takes no signal sent to the process (a stop signal must reach the
  // process's watcher): it starts with all of them blocked but the walk's and its own faults'
  // (a fault blocked would end the process at once, unreported). A fault signal that another
  // process sends and that lands here goes on to the main thread (ExceptionHooks.cpp).
  sigset_t all, previous;
  sigfillset(&all);
  for (int sig : {ThreadWalkSignal(), SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  g_thread = new std::thread(&ExceptionThreadMain);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  g_thread->detach();
  for (int i = 0; i < 1000 && g_threadId.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ReserveMemoryInsurance();
  RememberReportFiles();
  NoteLocalTimeOffset();
}

void StopExceptionThread() {
  if (!g_thread) return;
  ExceptionRequest stop{};
  ssize_t ignored = ::write(g_pipe[1], &stop, sizeof stop);
  (void)ignored;
  for (int i = 0; i < 500 && platform::ThreadExists(g_threadId.load()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  delete g_thread;
  g_thread = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_threadId.store(0);
  ReleaseMemoryInsurance();
}

uint32_t ExceptionThreadId() { return g_threadId.load(); }

void SetBugReportFile(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_fileLock);
    ReportFile() = path;
  }
  RememberReportFiles();
}

void RememberReportFiles() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_fileLock);
    file = ReportFile();
  }
  if (!file.empty()) return SetEmergencyReportFiles(file, std::string());
  const std::string configured = TIZESettings::MainModuleSettings()->GetBugReportFile();
  const std::string folder = BugReportFallbackFolder();
  const bool fallback = !folder.empty() && configured.find('/') == std::string::npos;
  SetEmergencyReportFiles(AbsolutePath(configured), fallback ? folder + configured : std::string());
}

std::string BugReportFile() {
  {
    std::lock_guard<std::mutex> lock(g_fileLock);
    if (!ReportFile().empty()) return ReportFile();
  }
  return AbsolutePath(TIZESettings::MainModuleSettings()->GetBugReportFile());
}

void SetReportLineHook(std::function<void(const std::string& line)> hook) {
  std::lock_guard<std::mutex> lock(g_lineHookLock);
  LineHook() = std::move(hook);
}

void TellReportLine(const std::string& line) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_lineHookLock);
    hook = LineHook();
  }
  if (hook) hook(line);
}

void FireRegisteredHandlers(TIZEException& exception, bool& handled) {
  if (!exception.GetCallHandlers()) return;
  const TExceptPhase phase = exception.GetPhase();
  std::vector<TExceptEvent> events;
  {
    std::lock_guard<std::mutex> lock(g_handlersLock);
    for (const auto& [id, h] : Handlers())
      if (h.phase == phase) events.push_back(h.event);
  }
  const bool late = phase > TExceptPhase::epMainPhase;
  for (const TExceptEvent& event : events) {
    if (handled && !late) break;
    try {
      event(exception, handled);
    } catch (...) {
    }
  }
  if (late) handled = false;
}

int RegisterExceptionHandler(TExceptEvent handler, TExceptPhase phase) {
  std::lock_guard<std::mutex> lock(g_handlersLock);
  const int id = g_nextHandler++;
  Handlers()[id] = Handler{std::move(handler), phase};
  return id;
}

void UnregisterExceptionHandler(int id) {
  std::lock_guard<std::mutex> lock(g_handlersLock);
  Handlers().erase(id);
}

void RecentExceptionTimes(int64_t out[10]) {
  std::lock_guard<std::mutex> lock(g_timesLock);
  std::memcpy(out, g_times, sizeof g_times);
}

void SetRecentExceptionTimes(const int64_t times[10]) {
  std::lock_guard<std::mutex> lock(g_timesLock);
  std::memcpy(g_times, times, sizeof g_times);
}

bool PostTraceRequest(int32_t sizeLimit) {
  static std::atomic<uint32_t> ignoredDone{0};  // nobody waits for a trace
  ExceptionRequest r{};
  r.Done = &ignoredDone;
  r.TraceRequest = true;
  r.TraceLimit = sizeLimit;
  return g_pipe[1] >= 0 && g_threadId.load() != 0 &&
         ::write(g_pipe[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
}

int64_t UtcSeconds() {
  // Seconds from 1601-01-01 to 1970-01-01.
  return static_cast<int64_t>(std::time(nullptr)) + 11644473600LL;
}

bool AutoActionDue(int value) {
  if (value <= 0) return false;
  if (value == 1) return true;
  int64_t times[10];
  RecentExceptionTimes(times);
  const int64_t now = UtcSeconds();
  for (int64_t t : times)
    if (t == 0 || now - t > value) return false;
  return true;
}

void ReserveMemoryInsurance() {
  std::lock_guard<std::mutex> lock(g_reserveLock);
  if (g_reserve[0]) return;
  for (int i = 0; i < 8; ++i) {
    const size_t size = i < 4 ? 0x400000 : 0x80000;
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | (i < 4 ? MAP_NORESERVE : 0), -1, 0);
    g_reserve[i] = p == MAP_FAILED ? nullptr : p;
  }
}

void ReleaseMemoryInsurance() {
  std::lock_guard<std::mutex> lock(g_reserveLock);
  for (int i = 0; i < 8; ++i) {
    if (g_reserve[i]) ::munmap(g_reserve[i], i < 4 ? 0x400000 : 0x80000);
    g_reserve[i] = nullptr;
  }
}
