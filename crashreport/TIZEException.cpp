/*
 * Turns an exception, a signal or a frozen program into a text report, built in two passes. The
 * constructor copies the request and lets the exception filters decide what will be done.
 * GetBugReportHeader and GetBugReportSections then fill two field lists with quick values and
 * placeholders, and CompleteBugReport walks the recorded threads and replaces the placeholders.
 * GetBugReport joins both lists into text and caches it; SetModified drops that cache, raises a
 * counter and tells the callbacks. section_ guards the cached text and its counter, HandlerSection
 * the callback lists.
 */
#include "crashreport/TIZEException.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "crashreport/Compression.h"
#include "crashreport/EmergencyReport.h"
#include "crashreport/FreezeWatch.h"
#include "crashreport/FunctionParser.h"
#include "crashreport/ModuleList.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/ReportProgress.h"
#include "crashreport/SafeRead.h"
#include "crashreport/StackText.h"
#include "crashreport/SystemInfo.h"
#include "crashreport/TextTools.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/ThreadWalk.h"
#include "platform/ShellFolders.h"
#include "platform/ThreadName.h"

namespace {

// Raised when a header is filled, not when an exception object is made, so a report that is never
// composed uses up no number.
std::atomic<uint64_t> g_exceptionCount{0};
// A count rather than a flag, so that overlapping traces work: the state ends only when the last
// one has ended.
std::atomic<int> g_remoteTraces{0};

// Texts that stand in the report until CompleteBugReport writes the real content under the same
// label or title.
const char* const kSoon = "will be calculated soon";
const char* const kSectionSoon = ">> will be calculated soon";
const char* const kStackSoon = ">> stack will be calculated soon";

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return nullptr;
  }
}

// Signal 11 gives "SIGSEGV"; one outside the table, such as 15, gives "signal 15".
std::string SignalText(int sig) {
  const char* name = SignalName(sig);
  return name ? std::string(name) : "signal " + std::to_string(sig);
}

// Falls back to the number when the user is unknown or the account's entry does not fit the
// buffer.
std::string UserNameOf(uint32_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  char buf[1024];
  return getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found ? std::string(found->pw_name) : std::to_string(uid);
}

// A signal another process sent: no fault of the thread's own, and its "address" is the sender.
bool SentByAnother(const ExceptionRequest& r) { return r.Sent && r.SenderPid > 0 && r.SenderPid != ::getpid(); }

// The order of the tests matters: a signal from another process comes first, then one the process
// sent itself, and only what is left is described as a fault with its own cause.
std::string FaultMessage(const ExceptionRequest& r) {
  TModule module;
  const std::string in = ModuleOfAddress(r.ExceptAddr, module) ? " in module '" + module.FileName + "'" : "";
  if (SentByAnother(r)) {
    const std::string name = r.SenderName[0] ? std::string(" (") + r.SenderName + ")" : std::string();
    return "Signal " + SignalText(r.Signal) + " sent by another process: " + FormatHex(static_cast<uint64_t>(r.SenderPid)) +
           name + ", user " + UserNameOf(r.SenderUid) + ". The thread was at address " + FormatHex(r.ExceptAddr) + in;
  }
  // abort() raises SIGABRT from within the process, so that one is left to the switch below and
  // reads as an abnormal termination.
  if (r.Sent && r.Signal != SIGABRT)
    return "Signal " + SignalText(r.Signal) + " sent by the process itself. The thread was at address " +
           FormatHex(r.ExceptAddr) + in;
  switch (r.Signal) {
    case SIGSEGV:
    case SIGBUS:
      // The bit of value 2 in the error code tells a write from a read: 6 gives "Write", 4 gives
      // "Read".
      return "Access violation at address " + FormatHex(r.ExceptAddr) + in + ". " + ((r.ErrorCode & 2) ? "Write" : "Read") +
             " of address " + FormatHex(r.FaultAddress);
    case SIGFPE:
      switch (r.SignalCode) {
        case FPE_INTDIV: return "Division by zero";
        case FPE_INTOVF: return "Integer overflow";
        case FPE_FLTDIV: return "Floating point division by zero";
        case FPE_FLTOVF: return "Floating point overflow";
        case FPE_FLTUND: return "Floating point underflow";
        default: return "Invalid floating point operation";
      }
    case SIGILL: return "Privileged instruction";
    case SIGABRT: return "Abnormal program termination";
    default: return "External exception " + FormatHex(static_cast<uintptr_t>(r.Signal));
  }
}

std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08" PRIx32, v);
  return buf;
}

// A thread's title and creator; the name registry may be held by the thread that failed, so it is
// asked with a time limit. The title is empty for a hidden thread (named "-") unless forced.
std::string ThreadTitle(uint32_t tid, bool forceShow, ThreadCreatorInfo* creatorOut = nullptr) {
  std::string name;
  ThreadCreatorInfo creator;
  // When the registry does not answer in time, whatever it may have put into the two results is
  // dropped, and the title is made from the thread id alone.
  if (!TryThreadEntry(tid, name, creator, 50)) {
    name.clear();
    creator = ThreadCreatorInfo();
  }
  if (creatorOut) *creatorOut = creator;
  return ThreadTextOf(tid, name, creator, forceShow);
}

// The milliseconds are what the whole seconds leave over: 1500 gives second 1 and "500ms". The
// short form leaves out seconds and milliseconds.
std::string LocalStamp(int64_t ms, bool withSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buf[64];
  if (withSeconds)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d, %02d:%02d:%02d, %dms", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min);
  return buf;
}

std::string CommandLineText() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The kernel ends each argument with a zero byte. "prog\0" has its first zero at 4, and 4 + 1
  // reaches the size 5, so there is only the program name; "prog\0-x\0" has 8 bytes and goes on.
  if (raw.empty() || raw.find('\0') + 1 >= raw.size()) return std::string();  // no parameter
  std::string text;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    std::string arg = raw.substr(start, end - start);
    // Quotes keep an argument with blanks recognisable as one, since the arguments are joined by
    // blanks.
    if (arg.find(' ') != std::string::npos) arg = "\"" + arg + "\"";
    text += (text.empty() ? "" : " ") + arg;
    start = end + 1;
  }
  return text;
}

// One line of a header value: line breaks become blanks, runs of blanks one.
std::string OneLine(std::string text) {
  ReplaceText(text, "\r\n", " ", false);
  ReplaceText(text, "\r", " ", false);
  ReplaceText(text, "\n", " ", false);
  ReplaceText(text, "  ", " ", false, true);
  return text;
}

// 2 seconds and 345678 microseconds give 2345.
uint64_t WallClockMs() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_usec / 1000);
}

}  // namespace

// Only copies and decides; no thread is walked and no field computed here. The header and the
// sections are filled when they are first asked for.
TIZEException::TIZEException(const ExceptionRequest& r)
    : TIZESettings(false), moduleSettings_(TIZESettings::MainModuleSettings()) {
  exceptType_ = r.ExceptType;
  source_ = r.Source;
  crashedThreadId_ = r.CallingThreadId;
  progressAlert_ = CreateProgressAlert(GetPropStr("PlWaitTitle"));
  exceptAddr_ = r.ExceptAddr;
  // SIGABRT raised by the process itself keeps its fault class, while the same signal from another
  // process is an external exception.
  if (r.Signal) {
    // A signal that was sent is no fault: an external exception named by its signal.
    exceptClass_ = r.Sent && (r.Signal != SIGABRT || SentByAnother(r)) ? "EExternalException (" + SignalText(r.Signal) + ")"
                                                                       : FaultClass(r.Signal);
    exceptMessage_ = FaultMessage(r);
  } else {
    exceptClass_ = r.ClassName;
    exceptMessage_ = CleanExceptionMessage(r.Message);
  }
  hasContext_ = r.HasContext;
  // All 17 registers are kept in the request's order, which later code relies on: index 14 is rip,
  // 15 rsp and 16 rbp.
  if (hasContext_) std::copy(r.Registers, r.Registers + 17, registers_);
  crashedStack_ = r.Stack;
  // A null frame list ends the loop at once, whatever the count says.
  for (int i = 0; r.Frames && i < r.FrameCount; ++i) throwFrames_.push_back(reinterpret_cast<uintptr_t>(r.Frames[i]));
  timeMs_ = static_cast<int64_t>(WallClockMs());
  canContinue_ = canContinue2_ = r.CanContinue;
  // A fault's class stands for an access violation or the like: an external exception.
  std::string ancestry = r.Signal ? exceptClass_ : std::string(r.Ancestry);
  // Signal 15 sent from outside gives "EExternalException (signal
  // 15),EExternalException,EExternal,Exception", so a filter can name the exact signal, the plain
  // class or one of the bases.
  if (r.Signal) {
    const size_t paren = exceptClass_.find(" (");
    if (paren != std::string::npos) ancestry += "," + exceptClass_.substr(0, paren);
    ancestry += ",EExternal,Exception";
  } else if (ancestry.empty()) {
    ancestry = exceptClass_;
  }
  ApplyExceptionFilters(ancestry);
}

// For a report without an exception request: it concerns the calling thread and has no registers
// or frames. The empty ancestry matches no filter list, so the general settings apply.
TIZEException::TIZEException() : TIZESettings(false), moduleSettings_(TIZESettings::MainModuleSettings()) {
  crashedThreadId_ = CurrentThreadId();
  progressAlert_ = CreateProgressAlert(GetPropStr("PlWaitTitle"));
  timeMs_ = static_cast<int64_t>(WallClockMs());
  ApplyExceptionFilters(std::string());
}

// Chooses one of three groups of settings by the exception's class names and reads the report's
// behaviour from it. The group name is the prefix of the keys: "F1" gives "F1NoBugRep",
// "F1ShowCfg" and so on.
void TIZEException::ApplyExceptionFilters(const std::string& ancestry) {
  auto matches = [this, &ancestry](const char* key) {
    std::string list = GetPropStr(key);
    TidyDelimitedList(list, ',');
    if (list.empty()) return false;
    size_t start = 0;
    for (;;) {
      // Takes the comma-separated names one at a time, from the class itself to its bases; one
      // name found in the filter list is enough. Blanks around a name do not count and empty names
      // are passed over.
      const size_t end = ancestry.find(',', start);
      const std::string name = TrimBlanks(ancestry.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (!name.empty() && IsListItemCI(list, name, ',')) return true;
      if (end == std::string::npos) return false;
      start = end + 1;
    }
  };
  // The first filter wins when a class is in both lists; the general group serves when neither
  // matches.
  const std::string set = matches("F1Classes") ? "F1" : matches("F2Classes") ? "F2" : "Gn";
  createBugReport_ = !GetPropBool(set + "NoBugRep");
  createScreenShot_ = !GetPropBool(set + "NoScrShot") && GetScreenShotDepth() > 0;
  pauseThreads_ = !GetPropBool(set + "NoSuspend") && GetPropBool("PauseThreads");
  callHandlers_ = !GetPropBool(set + "NoHandlers");
  showSetting_ = static_cast<TZEShowSetting>(GetPropDw(set + "ShowCfg"));
  showAssis_ = GetPropStr(set + "Assis");
  appendScreenShot_ = createScreenShot_;
}

// Post-processing of a report that is already complete counts as the complete phase.
// CompleteBugReport makes the same change when the report is finished during post-processing.
void TIZEException::SetPhase(TExceptPhase phase) {
  if (phase == TExceptPhase::epPostProcessing && complete_.load()) phase = TExceptPhase::epCompleteReport;
  phase_.store(phase);
}

void TIZEException::FireHandlers(TExceptPhase phase, bool& handled) {
  SetPhase(phase);
  FireRegisteredHandlers(*this, handled);
}

std::shared_ptr<TINVBitmap> TIZEException::GetScreenShot() {
  // The picture is taken once and kept. A failed capture switches screenshots off for this
  // exception, so later calls do not try again.
  if (!screenShot_ && createScreenShot_) {
    screenShot_ = TINVBitmap::CaptureScreen(GetPropBool("ScrShotAppOnly"));
    if (!screenShot_) createScreenShot_ = false;
  }
  return screenShot_;
}

namespace {
// Guards the callback lists of every exception object.
std::mutex& HandlerSection() {
  // Never deleted, so the mutex can still be used while static objects are destroyed at exit.
  static auto* section = new std::mutex;
  return *section;
}

// Both kinds of callback are kept alike, each in its own list, found by its own field.
// Under HandlerSection. A callback already listed only has its critical flag changed (false then).
template <class List, class Field, class Key>
bool AddCallback(List& list, Field field, const Key& key, bool critical) {
  for (auto& c : list)
    if (c.*field == key) {
      c.critical = critical;
      return false;
    }
  typename List::value_type c;
  c.*field = key;
  c.critical = critical;
  list.push_back(c);
  return true;
}

// Call it under HandlerSection. AddCallback lists a key only once, so stopping at the first match
// is enough; a callback that is not listed changes nothing.
template <class List, class Field, class Key>
void RemoveCallback(List& list, Field field, const Key& key) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it).*field == key) {
      list.erase(it);
      return;
    }
}

}  // namespace

// A new callback is told at once of the report as it stands.
void TIZEException::RegisterBugReportCallback(TBugReportCallback callback, bool critical) {
  if (!callback) return;
  {
    std::lock_guard<std::mutex> lock(HandlerSection());
    if (!AddCallback(callbacks_, &Callback::procedure, callback, critical)) return;
  }
  // Called after the lock is released: composing the report may itself fire the callbacks, and a
  // callback may register or unregister others, all of which take the same non-recursive mutex.
  callback(complete_.load(), GetBugReport(false), this);
}

void TIZEException::RegisterBugReportCallback(TBugReportCallbackOO callback, bool critical) {
  if (!callback.method) return;
  {
    std::lock_guard<std::mutex> lock(HandlerSection());
    if (!AddCallback(callbacksOO_, &Callback::method, callback, critical)) return;
  }
  callback.method(callback.object, complete_.load(), GetBugReport(false), this);
}

void TIZEException::UnregisterBugReportCallback(TBugReportCallback callback) {
  std::lock_guard<std::mutex> lock(HandlerSection());
  RemoveCallback(callbacks_, &Callback::procedure, callback);
}

void TIZEException::UnregisterBugReportCallback(TBugReportCallbackOO callback) {
  std::lock_guard<std::mutex> lock(HandlerSection());
  RemoveCallback(callbacksOO_, &Callback::method, callback);
}

bool TIZEException::CriticalBugReportCallbackExists() {
  std::lock_guard<std::mutex> lock(HandlerSection());
  for (const Callback& c : callbacks_)
    if (c.critical) return true;
  for (const Callback& c : callbacksOO_)
    if (c.critical) return true;
  return false;
}

// Works on copies of both lists, so callbacks run without the lock and may change the lists. One
// that is removed meanwhile can still be told this once. Each call has its own guard: an exception
// in one does not keep the others from being told.
void TIZEException::FireChangeEvent() {
  std::vector<Callback> procedures, methods;
  {
    std::lock_guard<std::mutex> lock(HandlerSection());
    procedures = callbacks_;
    methods = callbacksOO_;
  }
  // With nobody listening, the text is not composed at all.
  if (procedures.empty() && methods.empty()) return;
  const std::string text = GetBugReport(false);
  const bool complete = complete_.load();
  for (const Callback& c : procedures) {
    try {
      c.procedure(complete, text, this);
    } catch (...) {
    }
  }
  for (const Callback& c : methods) {
    try {
      c.method.method(c.method.object, complete, text, this);
    } catch (...) {
    }
  }
}

// Puts a ready text in place of the composed one. It lasts until the next SetModified clears it;
// an empty text makes the next GetBugReport compose again.
void TIZEException::SetBugReport(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(section_);
    bugReport_ = text;
  }
  FireChangeEvent();
}

TIZEException::~TIZEException() {
  // Others may still share the field lists after this object is gone, so their pointer back to it
  // is cleared.
  if (header_) header_->ClearExcParent();
  if (sections_) sections_->ClearExcParent();
}

uint64_t TIZEException::ExceptionCount() { return g_exceptionCount.load(); }

// Each true needs its matching false, or the count never gets back to zero.
void TIZEException::SetRemoteTraceRunning(bool running) { g_remoteTraces += running ? 1 : -1; }

std::string TIZEException::ExpandVars(const std::string& text) const {
  // The variable stands for itself until the report has an "Error Details" section, so it is left
  // unexpanded rather than blank.
  std::string details = "%errorDetails%";
  if (sections_ && sections_->FindItem("Error Details") >= 0) details = sections_->GetContent("Error Details");
  return ExpandMessageVars(text, exceptClass_, details, std::string(), exceptMessage_);
}

// Brackets may nest. Only the EndUpdate that brings the count back to 0 reports, and only when
// something changed in between.
void TIZEException::BeginUpdate() { ++updating_; }

void TIZEException::EndUpdate() {
  if (--updating_ == 0 && dirty_.exchange(false)) SetModified();
}

void TIZEException::SetModified() {
  // A batch of changes composes the text once, at its end.
  if (updating_.load() > 0) {
    dirty_.store(true);
    return;
  }
  dirty_.store(false);
  {
    std::lock_guard<std::mutex> lock(section_);
    bugReport_.clear();
    // Lets a GetBugReport that is composing outside the lock notice that its fields have changed.
    ++correctBugReportNo_;
  }
  // Has to come after the lock is released, because the event asks for the report text and
  // GetBugReport takes section_ itself.
  FireChangeEvent();
}

// Computes the label and value pairs in the order in which the header shows them. The stack
// checksum is the one value that is only a placeholder here.
std::vector<std::pair<std::string, std::string>> TIZEException::HeaderPairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Each item in its own guard: one that fails is left out.
  auto add = [&pairs](const char* label, auto&& compute) {
    try {
      pairs.emplace_back(label, compute());
    } catch (...) {
    }
  };
  add("date/time", [&] { return LocalStamp(timeMs_, true); });
  add("computer name", [] { return ComputerNameText(); });
  add("wts client name", [] { return TerminalClientName(); });
  add("user name", [] {
    const std::string name = UserNameOf(::geteuid());
    return RunsAsAdministrator() ? name + "  <admin>" : name;
  });
  add("operating system", [] { return OsVersionText(); });
  add("system language", [] { return OsLanguageText(); });
  add("system up time", [] { return SystemUpTimeText(); });
  add("program up time", [] { return ProgramUpTimeText(); });
  const std::string cpu = CpuNameText();
  if (!cpu.empty()) {
    const int n = CountProcessors();
    if (n == 1) add("processor", [&] { return cpu; });
    else add("processors", [&] { return std::to_string(n) + "x " + cpu; });
  }
  add("physical memory", [] { return MemoryStatusText(); });
  add("free disk space", [] {
    // The system's own file system first, then the program's when it lies on another one.
    std::string text = FreeDiskSpaceText("/");
    const std::string folder = FolderOf(platform::ExecutablePath());
    struct stat root{}, program{};
    // Two paths with the same device number lie on one file system, which is then listed once. If
    // either query fails, only the root is shown.
    if (::stat("/", &root) == 0 && ::stat(folder.c_str(), &program) == 0 && root.st_dev != program.st_dev)
      text += " " + FreeDiskSpaceText(folder);
    return text;
  });
  add("display mode", [] { return DisplayModeText(); });
  add("process id", [] { return FormatHex(static_cast<uint64_t>(::getpid())); });
  add("allocated memory", [] { return AllocatedMemoryText(); });
  add("largest free block", [] { return LargestFreeBlockText(); });
  add("command line", [] { return CommandLineText(); });
  const std::string exe = platform::ExecutablePath();
  add("executable", [&] { return FileNameOnly(exe); });
  struct stat st{};
  if (::stat(exe.c_str(), &st) == 0) {
    add("exec. date/time", [&] { return LocalStamp(static_cast<int64_t>(st.st_mtime) * 1000, false); });
    add("version", [&] {
      const std::string version = VersionVar().empty() ? ExpandMessageVars("%appversion%", "", "", "", "") : VersionVar();
      return version == "?" ? std::string() : version;
    });
  }
#if defined(__clang__)
  add("compiled with", [] { return std::string("clang ") + __clang_version__; });
#else
  add("compiled with", [] { return std::string("g++ ") + __VERSION__; });
#endif
  add("zubExcept version", [] { return std::string("5.1.2"); });
  add("callstack crc", [] { return std::string(kSoon); });
  add("exception number", [] { return std::to_string(++g_exceptionCount); });
  // A hidden report names neither class nor message; a frozen one has no class and takes its
  // message from the settings.
  if (exceptType_ != TExceptType::etHidden) {
    if (exceptType_ != TExceptType::etFrozen) add("exception class", [&] { return exceptClass_; });
    add("exception message", [&] {
      if (exceptType_ == TExceptType::etFrozen) return GetFrozenMsg();
      const std::string message = OneLine(PunctuateMessage(exceptMessage_));
      // A message that only repeats the class says nothing.
      return exceptMessage_ == exceptClass_ || message == exceptClass_ ? std::string() : message;
    });
  }
  return pairs;
}

// Creates the list on the first call and fills it while it is empty. With bug reports switched off
// by the filters it stays empty but is still returned, so callers need no null test.
std::shared_ptr<TIZEFields> TIZEException::GetBugReportHeader() {
  if (!header_) {
    header_ = std::make_shared<TIZEFields>();
    header_->SetExcParent(this);
  }
  if (createBugReport_ && header_->GetItemCount() == 0) {
    header_->AcceptData();
    const auto pairs = HeaderPairs();
    // Held over the whole batch, so that no other user of the lock finds a half-filled header.
    header_->Lock();
    int crcAt = 0;
    for (const auto& [label, value] : pairs) {
      if (label == "callstack crc") crcAt = header_->GetItemCount();
      header_->SetContent(label, value);
    }
    // Fields set later under a new name go just before the last one that precedes the checksums.
    header_->SetAddIndex(crcAt - 1);
    header_->Unlock();
  }
  return header_;
}

// Enters a thread twice: as a titled placeholder for the report and as a record in threadStacks_
// for the later walk. The title ties the two together. A thread with an empty title is hidden and
// gets neither; the thread that failed is always given one.
void TIZEException::PrepareThreadSection(std::vector<std::pair<std::string, std::string>>& pairs, TThreadStack entry) {
  ThreadCreatorInfo creator;
  std::string title = ThreadTitle(entry.tid, entry.exceptThread, &creator);
  if (title.empty()) return;
  entry.creatorAddr = creator.Address;
  entry.creatorTid = creator.ThreadId;
  if (entry.innerExceptNo > 0) title += ", inner exception level " + std::to_string(entry.innerExceptNo);
  std::string content;
  try {
    const bool rel = GetShowRelativeAddrs(), relLines = GetShowRelativeLines();
    // The address of the exception is known already, so that line can be shown before the stack is
    // walked.
    content = entry.exceptThread ? FormatStackAddr(entry.exceptAddr, rel, relLines) + "\r\n" + kStackSoon : std::string(kStackSoon);
  } catch (...) {
    content = PhaseErrorText("GetThreadStack", entry.exceptAddr, true, true);
  }
  entry.title = title + ":";
  // One area of equal weight per recorded thread; ComposeThreadSection marks one as done for each
  // walk.
  progressAlert_->AddArea(1000, GetPropStr("PlWaitText"));
  pairs.emplace_back(entry.title, content);
  threadStacks_.push_back(std::move(entry));
}

// Records the thread that failed first, then the main thread, then the others. CompleteBugReport
// depends on this order: it takes the checksums, the exception address and the function to
// disassemble from the first record.
void TIZEException::PrepareThreadSections(std::vector<std::pair<std::string, std::string>>& pairs) {
  const std::vector<uint32_t> ids = GetListThreads() ? platform::ListThreadIds() : std::vector<uint32_t>();
  // On Linux the main thread's id equals the process id.
  const uint32_t mainThread = static_cast<uint32_t>(::getpid());
  const bool exception = exceptType_ == TExceptType::etNormal;
  if (exception) {
    TThreadStack e;
    e.tid = crashedThreadId_;
    e.exceptThread = true;
    e.exceptAddr = exceptAddr_;
    e.hasContext = hasContext_;
    e.rip = registers_[14];
    e.rsp = registers_[15];
    e.rbp = registers_[16];
    e.stack = crashedStack_;
    e.throwFrames = throwFrames_;
    PrepareThreadSection(pairs, e);
  }
  // When the main thread is the one that failed, it has its section already.
  if (!exception || mainThread != crashedThreadId_) {
    TThreadStack m;
    m.tid = mainThread;
    PrepareThreadSection(pairs, m);
  }
  // While a remote trace runs, both ids are set to 0, which no thread has, so the handling and
  // watching threads are then listed like the rest.
  const bool tracing = g_remoteTraces.load() > 0;
  const uint32_t handling = tracing ? 0 : ExceptionThreadId(), watch = tracing ? 0 : FreezeWatchThreadId(),
                 self = CurrentThreadId();
  for (uint32_t id : ids) {
    // The main thread and the failed one were entered above and must not appear twice.
    if (id == mainThread || (exception && id == crashedThreadId_)) continue;
    // The library's own threads are no part of the program's state.
    if (id == handling || id == watch || (id == self && exception)) continue;
    TThreadStack t;
    t.tid = id;
    PrepareThreadSection(pairs, t);
  }
}

std::shared_ptr<TIZEFields> TIZEException::GetBugReportSections() {
  if (!sections_) {
    sections_ = std::make_shared<TIZEFields>();
    sections_->SetExcParent(this);
  }
  // threadStacks_ is tested too: if the list is emptied later, filling it again would record the
  // threads a second time.
  if (createBugReport_ && sections_->GetItemCount() == 0 && threadStacks_.empty()) {
    sections_->AcceptData();
    std::vector<std::pair<std::string, std::string>> pairs;
    PrepareThreadSections(pairs);
    // These three need the saved registers. CompleteBugReport finds the sections again by exactly
    // these titles, so both places must change together.
    if (hasContext_ && GetShowCpuRegisters()) pairs.emplace_back("cpu registers", kSectionSoon);
    if (hasContext_ && GetShowStackDump()) pairs.emplace_back("stack dump", kSectionSoon);
    if (hasContext_ && GetShowDisAsm()) pairs.emplace_back("disassembling", kSectionSoon);
    sections_->Lock();
    for (const auto& [title, content] : pairs) sections_->SetContent(title, content);
    sections_->Unlock();
  }
  return sections_;
}

// GetBugReportSections must have run before, since sections_ is used without a test.
void TIZEException::UpdateReportSection(const std::string& title, const std::string& content) {
  sections_->Lock();
  sections_->SetContent(title, content);
  sections_->Unlock();
}

// Walks one recorded thread and replaces its placeholder. A failure on the way becomes the
// section's text, so the remaining threads are still reported.
void TIZEException::ComposeThreadSection(size_t index) {
  TThreadStack& e = threadStacks_[index];
  std::string text;
  try {
    TraceStackOptions options;
    options.hideUglyItems = GetHideUglyItems();
    options.showRelativeAddrs = GetShowRelativeAddrs();
    options.showRelativeLines = GetShowRelativeLines();
    options.creatorAddr = e.creatorAddr;
    bool walked = true;
    // There are three ways to a stack: from the saved registers, starting at rip and scanning from
    // rsp upwards; from the return addresses recorded at the throw; or, for the other threads, by
    // walking the thread with that id. Only the last can report that the stack was out of reach.
    if (e.exceptThread && e.hasContext) {
      options.currentAddr = e.rip;
      options.isException = true;
      options.stackBottom = e.rsp;
      options.stackTop = StackScanEnd(e.rsp, e.stack);
      options.framePointer = e.rbp;
      e.callstack = TraceStack(options);
    } else if (e.exceptThread && !e.throwFrames.empty()) {
      e.callstack = TraceReturnAddresses(e.throwFrames, options);
    } else {
      walked = WalkThread(e.tid, e.callstack, options);
    }
    progressAlert_->AreaDone();
    text = walked ? e.callstack.Text : std::string(">> stack not accessible");
    // The place that started the thread stands under a heading that names the starting thread.
    if (walked && e.creatorAddr && !text.empty() && text[0] != '>' && e.callstack.CreatorAt != std::string::npos &&
        e.callstack.CreatorAt <= text.size())
      text.insert(e.callstack.CreatorAt, ">> created by " + ThreadTitle(e.creatorTid, true) + " at:\r\n");
    // Has to follow the insertion above: CreatorAt counts from the start of the bare stack text,
    // and this line in front would shift it.
    if (e.innerExceptNo > 0) text = ">> " + exceptClass_ + ", " + exceptMessage_ + "\r\n" + text;
  } catch (...) {
    text = PhaseErrorText("GetThreadReport", e.exceptAddr, true, true);
  }
  UpdateReportSection(e.title, text.empty() ? std::string(">> stack not accessible") : text);
}

// Does its work once. completing_ turns away a call that arrives while it is still running, and
// complete_ one that arrives afterwards.
void TIZEException::CompleteBugReport() {
  if (complete_.load() || completing_) return;
  completing_ = true;
  GetBugReportHeader();
  GetBugReportSections();
  // Holds back the change events of the single section updates, so the report is not composed
  // again after each thread.
  BeginUpdate();
  if (!GetListThreads()) {
    size_t keep = 0;
    while (keep < threadStacks_.size() && threadStacks_[keep].exceptThread) ++keep;
    threadStacks_.resize(keep);
  }
  // The first value is the first thread's Crc1, the second its Crc2. The third starts as that Crc2
  // and takes in the Crc2 of each further thread with lines, so with one thread the last two are
  // equal.
  uint32_t crc[3] = {};
  uintptr_t funcAddr = 0, funcItemAddr = 0;
  for (size_t i = 0; i < threadStacks_.size(); ++i) {
    ComposeThreadSection(i);
    const TraceStackResult& walk = threadStacks_[i].callstack;
    if (i == 0) {
      crc[0] = walk.Crc1;
      crc[1] = crc[2] = walk.Crc2;
      // From here on the exception's address is the first one the walk settled on, which can
      // differ from the address in the request.
      if (threadStacks_[0].exceptThread && walk.FirstAddr) exceptAddr_ = walk.FirstAddr;
      funcAddr = walk.FuncAddr;
      funcItemAddr = walk.FuncItemAddr;
      // The registers, the stack and the code of the fault.
      if (hasContext_) {
        if (GetShowCpuRegisters()) UpdateReportSection("cpu registers", CpuRegistersText(registers_));
        if (GetShowStackDump()) UpdateReportSection("stack dump", StackDumpText(registers_[15]));
        if (GetShowDisAsm()) UpdateReportSection("disassembling", DisassemblyText(funcAddr, funcItemAddr));
      }
    } else if (walk.HasLines) {
      const uint32_t second = walk.Crc2;
      // Chained, so the result depends on the order of the threads as well as on their stacks.
      crc[2] = Crc32Raw(crc[2], &second, 4);
    }
  }
  std::copy(crc, crc + 3, callstackCrc_);
  header_->Lock();
  header_->SetContent("callstack crc", Hex8(crc[0]) + ", " + Hex8(crc[1]) + ", " + Hex8(crc[2]));
  header_->Unlock();
  // Set before the bracket closes, because EndUpdate fires the callbacks and they are to be told
  // that the report is complete.
  complete_.store(true);
  completing_ = false;
  dirty_.store(true);  // composed again (and the callbacks told) once, as the bracket closes
  EndUpdate();
  // The handlers of a complete report run once more, now that it is.
  if (phase_.load() == TExceptPhase::epPostProcessing) {
    phase_.store(TExceptPhase::epCompleteReport);
    bool handled = false;
    FireRegisteredHandlers(*this, handled);
  }
}

// One row per register, the value as 16 hex digits with leading zeros. No break follows the last
// row, as GetBugReport would show it as an extra "." line.
std::string TIZEException::CpuRegistersText(const uint64_t registers[17]) {
  std::string text;
  for (int i = 0; i < 17; ++i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%-3s = %016" PRIx64, kRegisterNames[i], registers[i]);
    text += (i ? "\r\n" : "") + std::string(buf);
  }
  return text;
}

// Shows at most 20 rows of 16 bytes, 320 bytes from the stack pointer upwards, and ends sooner at
// the known top of the stack or at memory that cannot be read.
std::string TIZEException::StackDumpText(uintptr_t sp) {
  try {
    const uintptr_t top = StackTopOf(sp);  // 0: the region's end is not known
    std::string text;
    for (int line = 0; line < 20; ++line) {
      const uintptr_t at = sp + static_cast<uintptr_t>(line) * 16;
      if (top && at >= top) break;
      unsigned char bytes[16];
      // Bytes are read singly, so the row ends exactly at the first one that is out of reach; a
      // row without a single byte is not written.
      int inside = 0;
      while (inside < 16 && (!top || at + inside < top) && SafeRead(at + inside, &bytes[inside], 1)) ++inside;
      if (inside == 0) break;
      std::string row = AddressText(at) + "  ";
      std::string chars;
      for (int i = 0; i < 16; ++i) {
        // The gap in the middle takes two characters with or without the dash, and a missing byte
        // below takes three blanks, so the text column stays aligned in a short row.
        if (i == 8) row += i < inside ? "- " : "  ";
        if (i < inside) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
          row += hex;
          // Anything outside printable ASCII, 32 to 126, becomes a dot, which keeps line breaks
          // and control characters out of the report.
          chars += bytes[i] < 32 || bytes[i] > 126 ? '.' : static_cast<char>(bytes[i]);
        } else {
          row += "   ";
        }
      }
      text += (line ? "\r\n" : "") + row + " " + chars;
      if (inside < 16) break;
    }
    return text;
  } catch (...) {
    return PhaseErrorText("GetStackDump", 0, true, true);
  }
}

// Empty when the walk found no function or no listing can be made of it. markAddr is handed on to
// the listing as the address to mark.
std::string TIZEException::DisassemblyText(uintptr_t funcAddr, uintptr_t markAddr) const {
  if (!funcAddr) return std::string();
  try {
    std::string text;
    TFunctionInfo info;
    if (!FunctionListing(funcAddr, text, markAddr, info, GetFormatDisassembly(), GetLimitDisassembly())) return std::string();
    return text;
  } catch (...) {
    return PhaseErrorText("GetCleartextDisAsm", 0, true, true);
  }
}

// Returns the cached text when it is good enough, otherwise composes it from the two field lists.
// The composing runs without section_, and the counter read beforehand tells at the end whether
// the result may be cached.
std::string TIZEException::GetBugReport(bool mustBeComplete) {
  uint64_t counter;
  {
    std::lock_guard<std::mutex> lock(section_);
    // An incomplete text will do unless the caller insists on a complete one.
    if (!bugReport_.empty() && (!mustBeComplete || complete_.load())) return bugReport_;
    counter = correctBugReportNo_;
  }
  // Not under section_: completing the report ends in SetModified, which takes that non-recursive
  // mutex.
  std::shared_ptr<TIZEFields> header = GetBugReportHeader(), sections = GetBugReportSections();
  if (mustBeComplete && !complete_.load()) {
    CompleteBugReport();
    std::lock_guard<std::mutex> lock(section_);
    // CompleteBugReport has raised the counter itself, so it is read afresh; with the old value
    // the finished text would not be cached.
    counter = correctBugReportNo_;
  }
  std::string text;
  const auto fields = header->Items();
  // Labels are padded to the longest one so the colons line up: with a width of 20, "version" gets
  // 14 blanks before its colon.
  size_t width = 0;
  for (const auto& [label, value] : fields) width = std::max(width, label.size());
  for (const auto& [label, value] : fields) {
    if (!text.empty()) text += "\r\n";
    text += label + std::string(width + 1 - label.size(), ' ') + ": " + OneLine(value);
  }
  for (const auto& [title, content] : sections->Items()) {
    // Thread titles bring their own colon, while titles such as "cpu registers" get one here.
    text += "\r\n\r\n" + title + (title.find(':') == std::string::npos ? ":" : "");
    size_t start = 0;
    // Less-or-equal, so that empty content still gives one line.
    while (start <= content.size()) {
      size_t end = content.find_first_of("\r\n", start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
      // An empty line is written as ".", so that a blank line in the text only ever stands before
      // a section title.
      text += "\r\n" + (line.empty() ? std::string(".") : line);
      if (end == content.size()) break;
      // "\r\n" is passed over as one break; a lone "\r" or "\n" counts as a break of its own.
      start = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  std::lock_guard<std::mutex> lock(section_);
  // If a field changed meanwhile, the text goes to this caller but is not kept, and the next call
  // composes a fresh one.
  if (correctBugReportNo_ == counter) bugReport_ = text;
  return text;
}
