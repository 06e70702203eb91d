#pragma once
// The server's four logs: events (13 categories), errors, lobby chat and callbacks.
//
// Recent event and error lines are kept in memory for the console; every line goes to a daily file
// in DataFolder + "Logs/" ("EventLog2026-12-12.txt", "ErrorLog...", "LobbyChat...", "Callback..."),
// UTF-8 with a byte-order mark, CR LF line ends. Each line is handed to the kernel (written, not
// synced) before its caller goes on, so a killed process loses no line of an action it told anyone
// of; the writer thread "DX_Log" only writes again, every 100 ms, what a file could not take (and
// sleeps, woken by the first line a file cannot take, while there is nothing to write again).
//
// The log never throws to its caller. A file that cannot be opened or written is reported on
// standard error and its lines are kept (up to a bound, beyond which the oldest are dropped and
// counted on standard error) and retried at the next pass. At the end the log writes what it holds,
// or reports how many lines of each log it could not write; nothing is lost without notice. Files
// and the folders made for them are owner-only (0600, 0700). Line breaks inside a text never reach a
// file line (they become " - "), so nothing a player types can forge a line for the readers that
// go through the files line by line; the memory lists keep event texts unchanged.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/TMREWLock.h"
#include "platform/UniqueFd.h"

class WorkerThread;

class TLogData {
 public:
  // Starts the writer thread.
  TLogData();
  // Stops the writer thread, then writes what is buffered and closes the files.
  ~TLogData();
  TLogData(const TLogData&) = delete;
  TLogData& operator=(const TLogData&) = delete;

  // An event of one of the categories "Account", "Admin", "API", "Audit", "Connect", "File",
  // "Listing", "Login", "Logout", "House", "Resource", "System", "Table" (any case); each but
  // "Audit" is switched by its setting. Unknown categories are dropped.
  void AddEvent(const std::string& event, const std::string& description);
  // An error; the same text again within LogErrorDupes seconds of its first showing is dropped.
  void AddError(const std::string& description);
  void AddChat(const std::string& title, const std::string& player, const std::string& chat);
  // Appends the record (Name=Value lines) as one JSON object to "Callback" + cdate + ".txt";
  // returns its 0-based line number in that file (0 after a failure).
  int AddCallback(const std::string& cdate, const std::string& event);

  // The memory lists, each line followed by CR LF.
  std::string GetAllEvents();
  std::string GetAllErrors();

  // The writer's interval: lines a file could not take are tried again this often.
  static constexpr uint32_t kFlushIntervalMs = 100;
  // Every log's unwritten lines to their files now.
  void FlushAll();
  // The writer's question before it waits: true when no line waits to be written again, and then
  // the first such line wakes it (its pause event) rather than its interval.
  bool WriterMaySleep();
  // Write a log's buffer to its file now; lockit false when the caller holds the write lock.
  void FlushEventLog(bool lockit);
  void FlushErrorLog(bool lockit);
  void FlushChatLog(bool lockit);
  void FlushCallbackLog(bool lockit);
  // Flushes and closes every open file; the next line reopens the day's file.
  void CloseLogFiles();

  // Event lines held back by their caller (SetEventLineHold), each "time|event|description" CR LF,
  // into their days' event files now. Each run of lines of one day is told to `before` (the file's
  // name in the logs folder, the offset the run starts at, the run) right before it is written; a
  // run its file cannot take waits for the writer's next pass like any other line. With `before`, a
  // run is written only where it can be told first: from the first run whose place is not known
  // (its file is not open, or lines wait there from before) or that `before` refuses (false), the
  // lines are left to the caller. Returns how many bytes of lines it took (all, without before).
  using HeldRunNotice = std::function<bool(const std::string& fileName, uint64_t offset, std::string_view run)>;
  size_t WriteHeldEvents(std::string_view lines, const HeldRunNotice& before);

  // Retention sweeps: with N = LogDays, LobbyChatDays or CallbackFileDays above 0, delete the
  // kind's daily files dated N or more days before today.
  void DeleteExpiredLogs();
  void DeleteExpiredChat();
  void DeleteExpiredCallbacks();

  // Echo every event and error line to standard error (the foreground run).
  void SetEcho(bool echo) { echo_ = echo; }

  // Lines kept per file for retry while it cannot be written (bytes); beyond it the oldest go.
  static constexpr size_t kMaxPendingBytes = 8u << 20;

  // One daily file's state; public only for the implementation's helpers.
  struct DailyLog {
    explicit DailyLog(const char* kind) : Kind(kind) {}
    const char* Kind;
    platform::UniqueFd Handle;
    std::string HandleFile;   // path of the open handle
    std::string CurrentFile;  // path the latest line was meant for
    std::deque<std::pair<std::string, std::string>> Pending;  // (path, bytes) in arrival order
    size_t PendingBytes = 0;
    bool Failing = false;
    uint64_t Dropped = 0;
    // The file whose last line this process wrote only in part (its rest waits in Pending): any
    // other file found ending in the middle of a line was cut by the end of an earlier process.
    std::string CutFile;
  };

 private:
  void AppendLogLine(DailyLog& log, const std::string& path, const std::string& line);
  void Flush(DailyLog& log);
  void FlushLocked(DailyLog& log);
  void FlushGuarded(DailyLog& log, bool lockit);
  void DeleteExpired(const char* kind, int days);
  // Under the write lock, after lines were handed to a file: a line it could not take wakes a
  // sleeping writer.
  void WakeWriterFor(const DailyLog& log);
  void Echo(const std::string& kind, const std::string& line);

  TMREWLock Lock;
  std::deque<std::string> EventList;
  std::deque<std::string> ErrorList;
  std::deque<std::pair<uint32_t, std::string>> ErrorDupes;
  int CBIndex = 0;
  DailyLog Event{"EventLog"}, Error{"ErrorLog"}, Chat{"LobbyChat"}, Callback{"Callback"};
  std::atomic<bool> echo_{false};
  std::unique_ptr<WorkerThread> thread_;
  bool writerAsleep_ = false;  // under Lock: the writer waits for WakeWriterFor
};

// Created by the service start before anything else can log; freed last at its stop.
extern TLogData* LogData;

// The console's live view of the logs: the console lies above the log, so the service installs
// these at start (null: no live view). Called after the log's lock is released.
using LogLineHook = void (*)(const std::string& line);
void SetLogBroadcast(LogLineHook eventLine, LogLineHook errorLine);

// Event lines of an action that is not stored yet: the accounts store installs this while it is
// loaded. Given an event's file line (CR LF included) it returns true when it keeps the line, to be
// written (WriteHeldEvents) just before the store commits the changes the line records, so that the
// event log holds no line of a money move a kill undid (or says so at the next start). The memory
// list, the console's view and the echo get the line at once all the same.
using EventLineHold = bool (*)(std::string_view fileLine);
void SetEventLineHold(EventLineHold hold);

// The log's reports about itself (files it cannot write, lines lost) also go to the system journal
// (syslog) when on: a service's standard error leads nowhere.
void ReportLogFailuresToSystemJournal(bool on);

// LogEvent and LogError (base/LogSink.h) reach LogData while it exists, else standard error.
#include "base/LogSink.h"
