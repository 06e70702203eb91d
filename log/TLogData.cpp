#include "log/TLogData.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/Json.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/WorkerThread.h"
#include "crashreport/EmergencyReport.h"
#include "platform/Folders.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

TLogData* LogData = nullptr;

namespace {

const char kBOM[] = "\xEF\xBB\xBF";

std::atomic<LogLineHook> eventBroadcast{nullptr};
std::atomic<LogLineHook> errorBroadcast{nullptr};
std::atomic<EventLineHold> eventHold{nullptr};

void EventToLogData(const std::string& event, const std::string& description);
void ErrorToLogData(const std::string& description);
void FlushLogData();


struct Category {
  const char* Name;
  TSysVar* const* Switch;  // null: always on
};
const Category kCategories[] = {
    {"Account", &SysVars::LogAccount}, {"Admin", &SysVars::LogAdmin},   {"API", &SysVars::LogAPI},
    {"Audit", nullptr},                {"Connect", &SysVars::LogConnect}, {"File", &SysVars::LogFile},
    {"Listing", &SysVars::LogListing}, {"Login", &SysVars::LogLogin},   {"Logout", &SysVars::LogLogout},
    {"House", &SysVars::LogHouse},     {"Resource", &SysVars::LogResource}, {"System", &SysVars::LogSystem},
    {"Table", &SysVars::LogTable},
};

}  // namespace

namespace {

std::string ReplaceCRLF(const std::string& text) {
  std::string out;
  size_t pos = 0, hit;
  while ((hit = text.find("\r\n", pos)) != std::string::npos) {
    out.append(text, pos, hit - pos);
    out += " - ";
    pos = hit + 2;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string LogsFolder() {
  std::string folder = GlobalVar ? GlobalVar->DataFolder() : std::string();
  if (folder.empty()) return std::string();
  if (folder.back() != '/') folder += '/';
  return folder + "Logs/";
}

// Number of CR bytes in a file; 0 when it cannot be read.
int CountLogLines(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  int count = 0;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == '\r') ++count;
  }
  return count;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Whether an open handle still is the file its path names. A day's file deleted or moved away while
// the log holds it open (by the console's file tools or the operator) must not swallow the lines
// that follow: they belong in a new file under that name.
bool HandleNamesFile(int fd, const std::string& path) {
  struct stat open{}, named{};
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Lines waiting in memory for one file.
int PendingLines(const TLogData::DailyLog& log, const std::string& path) {
  int count = 0;
  for (const auto& [file, bytes] : log.Pending)
    if (file == path)
      for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++count;
  return count;
}

void CloseHandle(TLogData::DailyLog& log) {
  log.Handle.Reset();
  log.HandleFile.clear();
}

// A file that ends in the middle of a line (a process ended while a full disk took only part of its
// last line) gets that line ended, so that the next line stands on its own.
void EndCutLine(int fd) {
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) != 0 || st.st_size <= 3 || ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n') return;
  ssize_t ignored = ::write(fd, "\r\n", 2);
  (void)ignored;
}

// After a write of the first `done` bytes of `bytes` to the log's file `path`: whether its last line
// stands there whole.
void NoteCut(TLogData::DailyLog& log, const std::string& path, std::string_view bytes, size_t done) {
  if (bytes[done - 1] != '\n') log.CutFile = path;
  else if (log.CutFile == path) log.CutFile.clear();
}

// Opens a daily file for appending, creating the folder and, for a new file, its byte-order mark
// (an existing one cut short by another process gets its last line ended, unless ownCut: the rest
// of that line is this process's to write). None, with errno set, on failure.
platform::UniqueFd OpenDailyFile(const std::string& path, bool ownCut) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) {
    if (!platform::MakeFolders(path.substr(0, slash), 0700).empty()) return platform::UniqueFd();
  }
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd && errno == EACCES) fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));  // (not read: not looked at)
  if (fd && !ownCut) EndCutLine(fd.Get());
  if (fd || errno != ENOENT) return fd;
  fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd && errno == EEXIST) return platform::UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd) return fd;
  if (::write(fd.Get(), kBOM, 3) != 3) {
    int err = errno ? errno : EIO;
    fd.Reset();
    ::unlink(path.c_str());
    errno = err;
  }
  return fd;
}

std::atomic<bool> g_systemJournal{false};

// The error log's line for a fault whose report could not allocate: written with system calls
// only, into the day's file of the logs folder noted when the log started or wrote its last error.
char g_faultLogFolder[4096];

void NoteFaultLogFolder(const std::string& folder) {
  if (folder.size() >= sizeof g_faultLogFolder || folder == g_faultLogFolder) return;
  std::memcpy(g_faultLogFolder, folder.c_str(), folder.size() + 1);
}

void AppendDigits(char*& at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  at += width;
}

void WriteFaultLine(const char* text) {
  const CivilTime c = CivilTimeOf(static_cast<int64_t>(std::time(nullptr)) + LocalTimeOffsetSeconds());
  char stamp[20];
  char* at = stamp;
  AppendDigits(at, c.year, 4);
  *at++ = '-';
  AppendDigits(at, c.month, 2);
  *at++ = '-';
  AppendDigits(at, c.day, 2);
  *at++ = ' ';
  AppendDigits(at, c.hour, 2);
  *at++ = ':';
  AppendDigits(at, c.minute, 2);
  *at++ = ':';
  AppendDigits(at, c.second, 2);
  *at = '\0';
  char path[sizeof g_faultLogFolder + 32];
  const size_t folder = ::strnlen(g_faultLogFolder, sizeof g_faultLogFolder);
  if (folder == 0) return;
  std::memcpy(path, g_faultLogFolder, folder);
  std::memcpy(path + folder, "ErrorLog", 8);
  std::memcpy(path + folder + 8, stamp, 10);
  std::memcpy(path + folder + 18, ".txt", 5);
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // The folder too, when no line was logged yet.
    path[folder] = '\0';
    ::mkdir(path, 0700);
    path[folder] = 'E';
    fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && ::write(fd, kBOM, 3) != 3) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return;
  char line[4096];
  std::memcpy(line, stamp, 19);
  line[19] = '|';
  const size_t end = 20 + ::strnlen(text, sizeof line - 22);
  std::memcpy(line + 20, text, end - 20);
  line[end] = '\r';
  line[end + 1] = '\n';
  ssize_t ignored = ::write(fd, line, end + 2);
  (void)ignored;
  ::close(fd);
}

// The log's own troubles go to standard error; a service's standard error leads nowhere, so there
// they also go to the system journal.
void Complain(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  if (g_systemJournal.load()) ::syslog(LOG_ERR, "%s", text.c_str());
}

// Lines still waiting in memory for a log's files.
uint64_t PendingLineCount(const TLogData::DailyLog& log) {
  uint64_t count = 0;
  for (const auto& [file, bytes] : log.Pending)
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++count;
  return count;
}

// The writer thread: every 100 ms (or when woken) it writes again what could not be written when
// it was logged (a file that could not be opened or written); with nothing of that kind it sleeps
// until such a line comes.
class TLogThread : public WorkerThread {
 public:
  explicit TLogThread(TLogData& log)
      : WorkerThread(Options{"DX_Log", "LogThread", TLogData::kFlushIntervalMs, false, false}), log_(log) {}
  ~TLogThread() override { Stop(); }

 protected:
  void Execute() override { log_.FlushAll(); }
  uint32_t NextPassMs() override { return log_.WriterMaySleep() ? kUntilWoken : options().IntervalMs; }

 private:
  TLogData& log_;
};

}  // namespace

TLogData::TLogData() {
  thread_ = std::make_unique<TLogThread>(*this);
  thread_->Start();
  // The layers below the log write through the sink; it reaches LogData once that is set.
  SetLogSink(&EventToLogData, &ErrorToLogData);
  SetLogFlush(&FlushLogData);
  NoteFaultLogFolder(LogsFolder());
  SetFaultLineWriter(&WriteFaultLine);
}

TLogData::~TLogData() {
  // The fault line's writer stays: it needs nothing of this object, and a fault after the log
  // ended still belongs in the day's file.
  thread_->Stop();
  {
    // No line wakes the writer any more: it is about to go.
    TWriteGuard guard(Lock);
    writerAsleep_ = false;
  }
  thread_.reset();
  CloseLogFiles();
  // What still could not be written is lost now: say how much, and where it was meant to go.
  for (DailyLog* log : {&Event, &Error, &Chat, &Callback}) {
    const uint64_t lost = PendingLineCount(*log);
    if (lost == 0) continue;
    Complain(std::to_string(lost) + " " + log->Kind + " lines could not be written to \"" + log->Pending.front().first +
             "\" and are lost");
  }
}

void ReportLogFailuresToSystemJournal(bool on) {
  if (on) ::openlog("cardhall", LOG_PID | LOG_NDELAY, LOG_DAEMON);
  g_systemJournal.store(on);
}

void TLogData::Echo(const std::string& kind, const std::string& line) {
  if (echo_.load()) Complain(kind + ": " + LineBreaksToDashes(line));
}

void TLogData::AppendLogLine(DailyLog& log, const std::string& path, const std::string& line) {
  if (path != log.CurrentFile) {
    // A new day's file (or the first line since the files were closed).
    if (&log == &Callback) CBIndex = FileExists(path) ? CountLogLines(path) : 0;
    if (log.Handle && log.HandleFile != path) FlushLocked(log);
    log.CurrentFile = path;
  } else if (&log == &Callback && log.Handle && log.HandleFile == path && !HandleNamesFile(log.Handle.Get(), path)) {
    // The day's callback file went away under the open handle: the lines still in memory and this
    // one start the file again, and the numbers count from there.
    CloseHandle(log);
    CBIndex = (FileExists(path) ? CountLogLines(path) : 0) + PendingLines(log, path);
  }
  std::string bytes = line + "\r\n";
  if (!log.Pending.empty() && log.Pending.back().first == path)
    log.Pending.back().second += bytes;
  else
    log.Pending.emplace_back(path, bytes);
  log.PendingBytes += bytes.size();
  if (&log == &Callback) ++CBIndex;

  // Handed to the kernel now: a kill of the process right after the action the line records loses
  // no line. What cannot be written waits for the writer's next pass.
  FlushLocked(log);
  // Bounded: while a file cannot be written, its oldest lines give way, counted.
  while (log.PendingBytes > kMaxPendingBytes && !log.Pending.empty()) {
    std::string& oldest = log.Pending.front().second;
    size_t cut = oldest.find("\r\n");
    cut = cut == std::string::npos ? oldest.size() : cut + 2;
    oldest.erase(0, cut);
    log.PendingBytes -= cut;
    ++log.Dropped;
    if (oldest.empty()) log.Pending.pop_front();
  }
  WakeWriterFor(log);
}

void TLogData::WakeWriterFor(const DailyLog& log) {
  if (log.Pending.empty() || !writerAsleep_) return;
  writerAsleep_ = false;
  thread_->PauseEvent.SetEvent();
}

bool TLogData::WriterMaySleep() {
  TWriteGuard guard(Lock);
  writerAsleep_ = Event.Pending.empty() && Error.Pending.empty() && Chat.Pending.empty() && Callback.Pending.empty();
  return writerAsleep_;
}

void TLogData::FlushLocked(DailyLog& log) {
  while (!log.Pending.empty()) {
    auto& [path, bytes] = log.Pending.front();
    if (log.Handle && (log.HandleFile != path || !HandleNamesFile(log.Handle.Get(), path))) CloseHandle(log);
    if (!log.Handle) {
      log.Handle = OpenDailyFile(path, log.CutFile == path);
      if (!log.Handle) {
        if (!log.Failing) {
          Complain("Log file \"" + path + "\" cannot be opened: " + std::strerror(errno) +
                   "; its lines are kept and written when it can be opened");
          log.Failing = true;
        }
        break;
      }
      log.HandleFile = path;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(log.Handle.Get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    int err = errno;
    if (done > 0) NoteCut(log, path, bytes, done);
    bytes.erase(0, done);
    log.PendingBytes -= done;
    if (!bytes.empty()) {
      if (!log.Failing) {
        Complain("Log file \"" + path + "\" cannot be written: " + std::strerror(err ? err : EIO) +
                 "; its lines are kept and written again at the next pass");
        log.Failing = true;
      }
      // Reopen at the next pass: the handle may be the reason.
      CloseHandle(log);
      break;
    }
    if (log.Failing) {
      Complain("Log file \"" + path + "\" is written again");
      log.Failing = false;
    }
    log.Pending.pop_front();
  }
  if (log.Dropped > 0) {
    Complain(std::to_string(log.Dropped) + " " + log.Kind +
             " lines were dropped: they could not be written and the unwritten lines exceeded the limit");
    log.Dropped = 0;
  }
}

void TLogData::Flush(DailyLog& log) {
  TWriteGuard guard(Lock);
  FlushLocked(log);
}

void TLogData::FlushGuarded(DailyLog& log, bool lockit) {
  try {
    if (lockit)
      Flush(log);
    else
      FlushLocked(log);
  } catch (...) {
    Complain(std::string(log.Kind) + " flush failed: " + CurrentExceptionMessage());
  }
}

void TLogData::FlushAll() {
  FlushEventLog(true);
  FlushErrorLog(true);
  FlushChatLog(true);
  FlushCallbackLog(true);
}

void TLogData::FlushEventLog(bool lockit) { FlushGuarded(Event, lockit); }
void TLogData::FlushErrorLog(bool lockit) { FlushGuarded(Error, lockit); }
void TLogData::FlushChatLog(bool lockit) { FlushGuarded(Chat, lockit); }
void TLogData::FlushCallbackLog(bool lockit) { FlushGuarded(Callback, lockit); }

void TLogData::CloseLogFiles() {
  try {
    TWriteGuard guard(Lock);
    for (DailyLog* log : {&Event, &Error, &Chat, &Callback}) {
      FlushLocked(*log);
      CloseHandle(*log);
      // Lines that could not be written stay pending; the next line recounts the callback file.
      log->CurrentFile.clear();
    }
  } catch (...) {
    Complain("Closing the log files failed: " + CurrentExceptionMessage());
  }
}

void TLogData::AddEvent(const std::string& event, const std::string& description) {
  std::string line;
  try {
    int maxItems = SysVars::LogMaxItems->iValue();
    bool save = SysVars::LogSave->bValue();
    if (maxItems <= 0 && !save) return;
    const Category* category = nullptr;
    for (const Category& c : kCategories)
      if (SameText(c.Name, event)) category = &c;
    if (!category) return;
    if (category->Switch && !(*category->Switch)->bValue()) return;

    TDateTime now = Now();
    std::string time = DateTimeText(19, now);
    // The description is the line's last field: a "|" in it (a value from outside, an API caller's
    // Log text) would read as further fields, so it becomes the broken bar.
    line = time + "|" + event + "|" + ReplaceAll(description, "|", "\xC2\xA6");
    std::string fileLine;
    if (save) {
      fileLine = LineBreaksToDashes(line);
      // A line of a change not yet stored goes to the file with the change (its store writes it).
      if (EventLineHold hold = eventHold.load(); hold && hold(fileLine + "\r\n")) save = false;
    }
    {
      TWriteGuard guard(Lock);
      EventList.push_back(line);
      while (static_cast<int64_t>(EventList.size()) > std::max(maxItems, 0)) EventList.pop_front();
      if (save) AppendLogLine(Event, LogsFolder() + "EventLog" + time.substr(0, 10) + ".txt", fileLine);
    }
  } catch (...) {
    Complain("Event log failed: " + CurrentExceptionMessage() + " (" + LineBreaksToDashes(event + "|" + description) + ")");
    return;
  }
  Echo("Event", line);
  try {
    if (LogLineHook hook = eventBroadcast.load()) hook(line);
  } catch (...) {
    Complain("Event log broadcast failed: " + CurrentExceptionMessage());
  }
}

void TLogData::AddError(const std::string& description) {
  std::string line;
  try {
    std::string text = ReplaceCRLF(description);
    int maxItems = SysVars::LogMaxItems->iValue();
    int64_t windowMs = static_cast<int64_t>(std::max(SysVars::LogErrorDupes->iValue(), 0)) * 1000;
    TDateTime now = Now();
    std::string time = DateTimeText(19, now);
    line = time + "|" + text;
    {
      TWriteGuard guard(Lock);
      uint32_t tick = TickCount32();
      bool duplicate = false;
      for (size_t i = ErrorDupes.size(); i-- > 0;) {
        uint32_t age = tick - ErrorDupes[i].first;
        if (static_cast<int64_t>(age) >= windowMs)
          ErrorDupes.erase(ErrorDupes.begin() + static_cast<long>(i));
        else if (ErrorDupes[i].second == text)
          duplicate = true;
      }
      if (duplicate) return;
      if (windowMs > 0) ErrorDupes.emplace_back(tick, text);
      ErrorList.push_back(line);
      while (static_cast<int64_t>(ErrorList.size()) > std::max(maxItems, 0)) ErrorList.pop_front();
      const std::string folder = LogsFolder();
      NoteFaultLogFolder(folder);
      AppendLogLine(Error, folder + "ErrorLog" + time.substr(0, 10) + ".txt", LineBreaksToDashes(line));
    }
  } catch (...) {
    Complain("Error log failed: " + CurrentExceptionMessage() + " (" + LineBreaksToDashes(description) + ")");
    return;
  }
  Echo("Error", line);
  try {
    if (LogLineHook hook = errorBroadcast.load()) hook(line);
  } catch (...) {
    Complain("Error log broadcast failed: " + CurrentExceptionMessage());
  }
}

void TLogData::AddChat(const std::string& title, const std::string& player, const std::string& chat) {
  try {
    std::string time = DateTimeText(19, Now());
    std::string line = time + " " + (title.empty() ? std::string() : "[" + title + "] ") + player + ": " + chat;
    TWriteGuard guard(Lock);
    AppendLogLine(Chat, LogsFolder() + "LobbyChat" + time.substr(0, 10) + ".txt", LineBreaksToDashes(line));
  } catch (...) {
    AddError("Error saving lobby chat (" + CurrentExceptionMessage() + ")");
  }
}

int TLogData::AddCallback(const std::string& cdate, const std::string& event) {
  try {
    // The date names a file: anything but a plain date is refused rather than used as a path.
    TDateTime parsed = TextToDateTime(cdate);
    if (cdate.size() != 10 || parsed == 0 || DateTimeText(10, parsed) != cdate)
      throw std::runtime_error("invalid callback date \"" + cdate + "\"");
    std::string json = "{";
    bool first = true;
    size_t pos = 0;
    while (pos <= event.size()) {
      size_t end = event.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = event.size();
      std::string entry = event.substr(pos, end - pos);
      pos = end + 1;
      if (end < event.size() && event[end] == '\r' && pos < event.size() && event[pos] == '\n') ++pos;
      if (entry.empty()) continue;
      size_t eq = entry.find('=');
      std::string name = eq == std::string::npos ? entry : entry.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
      if (!first) json += ",";
      first = false;
      json += JsonQuote(name) + ":" + JsonQuote(value);
    }
    json += "}";
    TWriteGuard guard(Lock);
    AppendLogLine(Callback, LogsFolder() + "Callback" + cdate + ".txt", json);
    return CBIndex - 1;
  } catch (...) {
    AddError("Error saving callback log (" + CurrentExceptionMessage() + ")");
    return 0;
  }
}

std::string TLogData::GetAllEvents() {
  TReadGuard guard(Lock);
  std::string text;
  for (const auto& line : EventList) text += line + "\r\n";
  return text;
}

std::string TLogData::GetAllErrors() {
  TReadGuard guard(Lock);
  std::string text;
  for (const auto& line : ErrorList) text += line + "\r\n";
  return text;
}

void TLogData::DeleteExpired(const char* kind, int days) {
  // Only a positive count: a negative one would put the cut-off in the future and delete today.
  if (days <= 0) return;
  std::string folder = LogsFolder();
  if (folder.empty()) return;
  TWriteGuard guard(Lock);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string cutoff = std::string(kind) + DateTimeText(10, Today() - days) + ".txt";
  const size_t kindLen = std::strlen(kind);
  std::vector<std::string> doomed;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // kind + "????-??-??" + ".txt"
    if (name.size() != kindLen + 14 || name.compare(0, kindLen, kind) != 0 ||
        name.compare(kindLen + 10, 4, ".txt") != 0)
      continue;
    if (name <= cutoff) doomed.push_back(name);
  }
  ::closedir(dir);
  for (const auto& name : doomed) ::unlink((folder + name).c_str());  // a failed delete is ignored
}

void TLogData::DeleteExpiredLogs() {
  try {
    int days = SysVars::LogDays->iValue();
    DeleteExpired("EventLog", days);
    DeleteExpired("ErrorLog", days);
  } catch (...) {
    Complain("Log sweep failed: " + CurrentExceptionMessage());
  }
}

void TLogData::DeleteExpiredChat() {
  try {
    DeleteExpired("LobbyChat", SysVars::LobbyChatDays->iValue());
  } catch (...) {
    Complain("Lobby chat sweep failed: " + CurrentExceptionMessage());
  }
}

void TLogData::DeleteExpiredCallbacks() {
  try {
    DeleteExpired("Callback", SysVars::CallbackFileDays->iValue());
  } catch (...) {
    Complain("Callback log sweep failed: " + CurrentExceptionMessage());
  }
}

size_t TLogData::WriteHeldEvents(std::string_view lines, const HeldRunNotice& before) {
  size_t taken = 0;
  try {
    const std::string folder = LogsFolder();
    TWriteGuard guard(Lock);
    // What waits from before goes first: the file keeps the order of the lines.
    FlushLocked(Event);
    for (size_t at = 0; at < lines.size();) {
      // A run: the lines of one day (each begins with its date).
      const std::string_view date = lines.substr(at, 10);
      size_t end = at;
      while (end < lines.size() && lines.compare(end, 10, date) == 0) {
        const size_t next = lines.find("\r\n", end);
        end = next == std::string_view::npos ? lines.size() : next + 2;
      }
      const std::string_view run = lines.substr(at, end - at);
      at = end;
      const std::string name = "EventLog" + std::string(date) + ".txt";
      const std::string path = folder + name;
      DailyLog& log = Event;
      if (log.Handle && (log.HandleFile != path || !HandleNamesFile(log.Handle.Get(), path))) CloseHandle(log);
      if (!log.Handle && log.Pending.empty()) {
        log.Handle = OpenDailyFile(path, log.CutFile == path);
        if (log.Handle) log.HandleFile = path;
      }
      size_t done = 0;
      const off_t offset = log.Handle && log.Pending.empty() ? ::lseek(log.Handle.Get(), 0, SEEK_END) : -1;
      // A run that cannot be told where it goes stays with the caller, and so does the rest.
      if (before && (offset < 0 || !before(name, static_cast<uint64_t>(offset), run))) return taken;
      taken = at;
      if (offset >= 0) {
        while (done < run.size()) {
          const ssize_t n = ::write(log.Handle.Get(), run.data() + done, run.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
      }
      if (done > 0) NoteCut(log, path, run, done);
      if (done < run.size()) {
        // Kept for the writer's next pass, as a line that could not be written.
        log.Pending.emplace_back(path, std::string(run.substr(done)));
        log.PendingBytes += run.size() - done;
        FlushLocked(log);
        WakeWriterFor(log);
      }
    }
  } catch (...) {
    Complain("Event log failed: " + CurrentExceptionMessage() + " (" + std::to_string(lines.size()) +
             " bytes of held lines)");
  }
  return before ? taken : lines.size();
}

void SetEventLineHold(EventLineHold hold) { eventHold.store(hold); }

void SetLogBroadcast(LogLineHook eventLine, LogLineHook errorLine) {
  eventBroadcast.store(eventLine);
  errorBroadcast.store(errorLine);
}

namespace {

void EventToLogData(const std::string& event, const std::string& description) {
  if (TLogData* log = LogData)
    log->AddEvent(event, description);
  else
    Complain(event + "|" + LineBreaksToDashes(description));
}

void ErrorToLogData(const std::string& description) {
  if (TLogData* log = LogData)
    log->AddError(description);
  else
    Complain("Error: " + LineBreaksToDashes(description));
}

void FlushLogData() {
  if (TLogData* log = LogData) log->FlushAll();
}

}  // namespace
