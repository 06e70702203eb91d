/*
 * Exercises the log against real files in a temporary data folder. A line goes to the file of its
 * kind and day before its call returns; what a file cannot take is kept and tried again by a later
 * line, a flush, a close or the writer thread. The tests read the files back to check line form,
 * duplicates, day changes, removal, retention, failures and access rights. They share a fixture
 * that owns folder and log and sets the global settings and data folder the log works with. The
 * last test runs without a log and checks the fallback to standard error.
 */
#include "log/TLogData.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/TStringList2.h"
#include "crashreport/EmergencyReport.h"
#include "crashreport/ExceptionRouting.h"
#include "platform/ThreadName.h"
#include "settings/SystemSettings.h"
#include "support/LogFiles.h"
#include "support/TempDir.h"

namespace {

// Members are built in the order written and before SetUp: the folder, then the log, which
// therefore starts before the settings and the data folder are set. A test that needs a log
// started in its folder builds a new one.
class TLogDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    GlobalVar->SetDataFolder(dir.path() + "/");
  }
  // The log goes first: ending it can still write kept lines, and for that the settings and the
  // data folder have to be in place.
  void TearDown() override {
    log.reset();
    UnfreezeClock();
    FreeSysVars();
    GlobalVar->SetDataFolder("");
  }
  std::string File(const std::string& kind, const std::string& date = TodayText()) {
    return LogFilePath(dir.path(), kind, date);
  }
  // Lines of a file after everything buffered was written.
  std::vector<std::string> Written(const std::string& kind, const std::string& date = TodayText()) {
    // Closing writes out whatever still waits. A later line opens the file again and appends, so a
    // test may call this repeatedly and see the count grow.
    log->CloseLogFiles();
    return ReadLogFile(File(kind, date)).Lines;
  }
  static void Set(TSysVar* v, const std::string& text) { v->SetsValue(text); }

  TempDir dir;
  std::unique_ptr<TLogData> log = std::make_unique<TLogData>();
};

TEST_F(TLogDataTest, LinesGoToTheDaysFilesWithBomAndCrLfAndTheWriterIsNamed) {
  log->AddEvent("System", "Service started");
  log->AddError("Something failed");
  ASSERT_TRUE(WaitForLogLine(File("EventLog"), "|System|Service started"));
  ASSERT_TRUE(WaitForLogLine(File("ErrorLog"), "|Something failed"));
  for (const char* kind : {"EventLog", "ErrorLog"}) {
    LogFileContents c = ReadLogFile(File(kind));
    EXPECT_TRUE(c.HasBOM) << kind;
    EXPECT_TRUE(c.AllLinesCRLF) << kind;
    ASSERT_EQ(c.Lines.size(), 1u);
    // time "YYYY-MM-DD HH:MM:SS" then "|"
    EXPECT_EQ(c.Lines[0].substr(0, 10), TodayText());
    // The time takes positions 0 to 18, as in "2026-03-14 23:59:59", so the bar stands at 19.
    EXPECT_EQ(c.Lines[0][19], '|');
  }
  // The writer (which writes again what a file could not take) names itself once it runs.
  bool seen = false;
  // The thread runs when the scheduler lets it, so the names are polled with pauses of 5 ms for up
  // to 30 s rather than read once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seen && std::chrono::steady_clock::now() < end) {
    for (uint32_t id : platform::ListThreadIds()) seen = seen || platform::ReadThreadName(id) == "DX_Log";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(seen) << "the writer thread names itself DX_Log";
}

TEST_F(TLogDataTest, CategoriesAreSwitchedByTheirSettingsExceptAudit) {
  // All twelve switches go off, so only a category without one, Audit, can still pass. Categories
  // are compared without regard to case, as audit and TABLE show, and an unknown one is dropped.
  for (TSysVar* v : {SysVars::LogAccount, SysVars::LogAdmin, SysVars::LogAPI, SysVars::LogConnect, SysVars::LogFile,
                     SysVars::LogListing, SysVars::LogLogin, SysVars::LogLogout, SysVars::LogHouse,
                     SysVars::LogResource, SysVars::LogSystem, SysVars::LogTable})
    Set(v, "No");
  log->AddEvent("System", "off");
  log->AddEvent("audit", "always");
  log->AddEvent("Bogus", "unknown category");
  Set(SysVars::LogTable, "yes");
  log->AddEvent("TABLE", "switched on again");
  std::string events = log->GetAllEvents();
  EXPECT_EQ(events.find("off"), std::string::npos);
  EXPECT_EQ(events.find("unknown"), std::string::npos);
  EXPECT_NE(events.find("|audit|always\r\n"), std::string::npos) << "category kept as the caller spelled it";
  EXPECT_NE(events.find("|TABLE|switched on again\r\n"), std::string::npos);
  EXPECT_EQ(Written("EventLog").size(), 2u);
}

TEST_F(TLogDataTest, MemoryLimitAndFileSwitch) {
  // Memory and file are limited separately. With 2/Yes the memory keeps events 2 and 3 while the
  // file gets all three; with 10/No all three stay in memory and none is written.
  struct Case {
    const char* maxItems;
    const char* save;
    size_t memory;
    size_t file;
  } cases[] = {{"2", "Yes", 2, 3}, {"0", "Yes", 0, 3}, {"0", "No", 0, 0}, {"10", "No", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maxItems) + "/" + c.save);
    // The old log must end before its file is removed, so that nothing it still holds or has open
    // reaches the next case's file.
    log.reset();
    ::unlink(File("EventLog").c_str());
    log = std::make_unique<TLogData>();
    Set(SysVars::LogMaxItems, c.maxItems);
    Set(SysVars::LogSave, c.save);
    for (int i = 1; i <= 3; ++i) log->AddEvent("Audit", "event " + std::to_string(i));
    TStringList2 memory;
    memory.SetText(log->GetAllEvents());
    EXPECT_EQ(memory.size(), c.memory);
    if (c.memory) {
      EXPECT_NE(memory.back().find("event 3"), std::string::npos) << "the newest lines stay";
    }
    EXPECT_EQ(Written("EventLog").size(), c.file);
  }
  // Errors do not depend on LogSave.
  log->AddError("an error");
  // LogSave is still No from the last case.
  EXPECT_EQ(Written("ErrorLog").size(), 1u);
}

TEST_F(TLogDataTest, ErrorDuplicatesAreDroppedWithinTheWindowFromTheFirstShowing) {
  Set(SysVars::LogErrorDupes, "1");
  log->AddError("Disk full");
  log->AddError("Disk full");
  log->AddError("disk full");  // differs in case: not a duplicate
  EXPECT_EQ(Written("ErrorLog").size(), 2u);
  // 1100 ms passes the 1 s window, so the same text is written once more and makes the third line.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the window is 1 s of the tick count
  log->AddError("Disk full");
  EXPECT_EQ(Written("ErrorLog").size(), 3u);

  Set(SysVars::LogErrorDupes, "0");
  log->AddError("same");
  log->AddError("same");
  EXPECT_EQ(Written("ErrorLog").size(), 5u) << "0 turns the test off";
}

// Nor does a "|" of a description make more fields of an event line: it becomes the broken bar.
TEST_F(TLogDataTest, LineBreaksNeverSplitAFileLineNorBarsAnEventLine) {
  log->AddError("first\r\nsecond\nthird");
  log->AddEvent("Audit", "player said\r\nforged|System|line\nand\rmore");
  log->AddChat("", "Mallory", "hi\r\n2026-01-01 00:00:00 Alice: fake");
  std::vector<std::string> errors = Written("ErrorLog");
  ASSERT_EQ(errors.size(), 1u);
  // Position 20 lies past the 19 characters of the time and the separator after them. A CR LF pair
  // becomes one " - ", not two.
  EXPECT_EQ(errors[0].substr(20), "first - second - third");
  std::vector<std::string> events = Written("EventLog");
  ASSERT_EQ(events.size(), 1u);
  // The bar after Audit is the log's own and stays; the two inside the description become the
  // broken bar, C2 A6 in UTF-8, so whoever splits the line at bars still finds three fields.
  EXPECT_EQ(events[0].substr(20), "Audit|player said - forged\xC2\xA6System\xC2\xA6line - and - more");
  std::vector<std::string> chat = Written("LobbyChat");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].substr(20), "Mallory: hi - 2026-01-01 00:00:00 Alice: fake");
  // Memory: the error list has its CR LF replaced (single breaks stay); the event list keeps its
  // line breaks.
  EXPECT_NE(log->GetAllErrors().find("first - second\nthird\r\n"), std::string::npos);
  EXPECT_NE(log->GetAllEvents().find("player said\r\nforged\xC2\xA6System\xC2\xA6line\nand\rmore\r\n"),
            std::string::npos);
}

TEST_F(TLogDataTest, ChatLinesShowTheTitleOnlyWhenGiven) {
  log->AddChat("Admin", "Bob", "hello");
  log->AddChat("", "Carol", "hi");
  std::vector<std::string> chat = Written("LobbyChat");
  ASSERT_EQ(chat.size(), 2u);
  // A chat line has a space after the time where the event and error logs have a bar, so the
  // comparison starts at position 19 to include it.
  EXPECT_EQ(chat[0].substr(19), " [Admin] Bob: hello");
  EXPECT_EQ(chat[1].substr(19), " Carol: hi");
}

TEST_F(TLogDataTest, TheFirstLineAfterMidnightStartsANewFile) {
  TDateTime day1;
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 14, 23, 59, 59, 0, day1));
  FreezeClock(day1);
  log->AddEvent("Audit", "late");
  log->FlushEventLog(true);
  log->AddEvent("Audit", "buffered before midnight");
  // A TDateTime counts days, so 2.0 / 86400 adds two seconds: 23:59:59 on the 14th becomes
  // 00:00:01 on the 15th. The line logged just before must still end up in the old day's file.
  FreezeClock(day1 + 2.0 / 86400);
  log->AddEvent("Audit", "early");
  std::vector<std::string> before = Written("EventLog", "2026-03-14");
  std::vector<std::string> after = Written("EventLog", "2026-03-15");
  ASSERT_EQ(before.size(), 2u);
  EXPECT_NE(before[1].find("buffered before midnight"), std::string::npos);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].substr(0, 19), "2026-03-15 00:00:01");
  EXPECT_TRUE(ReadLogFile(File("EventLog", "2026-03-15")).HasBOM);
}

TEST_F(TLogDataTest, CallbackLinesAreJsonObjectsNumberedAcrossRestarts) {
  std::string today = TodayText();
  // The date passed in picks the file, whatever Time the record holds, and the number returned is
  // the line's place in that file, from 0. CR, LF and CR LF all separate fields, a field without =
  // gets an empty value, and quotes and slashes are escaped.
  EXPECT_EQ(log->AddCallback(today, "Event=Login\rPlayer=Ann \"A/B\"\r\nTime=2026-01-01 10:00:00"), 0);
  EXPECT_EQ(log->AddCallback(today, "Event=Logout\nNoValue"), 1);
  std::vector<std::string> lines = Written("Callback");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"Event":"Login","Player":"Ann \"A\/B\"","Time":"2026-01-01 10:00:00"})");
  EXPECT_EQ(lines[1], R"({"Event":"Logout","NoValue":""})");

  // The reset ends the old log first; assigning alone would build the new one while the old still
  // lived.
  log.reset();
  log = std::make_unique<TLogData>();
  EXPECT_EQ(log->AddCallback(today, "Event=Again"), 2) << "counts the lines already in today's file";

  // A date that is not a plain date never becomes part of a path.
  EXPECT_EQ(log->AddCallback("../../etc/x", "Event=Bad"), 0);
  EXPECT_NE(log->GetAllErrors().find("Error saving callback log ("), std::string::npos);
}

TEST_F(TLogDataTest, ADaysFileRemovedWhileOpenStartsAgainWithItsLines) {
  std::string today = TodayText();
  log->AddError("before the removal");
  EXPECT_EQ(log->AddCallback(today, "Event=One"), 0);
  EXPECT_EQ(log->AddCallback(today, "Event=Two"), 1);
  log->FlushErrorLog(true);
  log->FlushCallbackLog(true);
  ASSERT_TRUE(PathExists(File("ErrorLog")));
  // On Linux an open file outlives its name. Unless the log notices the change, it would go on
  // writing to the unlinked file, or to the moved one below, and nothing new would appear under
  // the day's name.
  ASSERT_EQ(::unlink(File("ErrorLog").c_str()), 0);
  ASSERT_EQ(::rename(File("Callback").c_str(), dir.Path("moved-away.txt").c_str()), 0);

  log->AddError("after the removal");
  EXPECT_EQ(log->AddCallback(today, "Event=Three"), 0) << "numbered in the new file";
  EXPECT_EQ(log->AddCallback(today, "Event=Four"), 1);
  log->CloseLogFiles();
  LogFileContents errors = ReadLogFile(File("ErrorLog"));
  EXPECT_TRUE(errors.HasBOM);
  ASSERT_EQ(errors.Lines.size(), 1u);
  EXPECT_NE(errors.Lines[0].find("after the removal"), std::string::npos);
  LogFileContents callbacks = ReadLogFile(File("Callback"));
  EXPECT_TRUE(callbacks.HasBOM);
  EXPECT_EQ(callbacks.Lines, (std::vector<std::string>{R"({"Event":"Three"})", R"({"Event":"Four"})"}));
  EXPECT_EQ(ReadLogFile(dir.Path("moved-away.txt")).Lines.size(), 2u) << "the old file keeps its own lines";

  // A line is in the file when its call returns: it goes with the file; the next one starts the
  // file again.
  log->AddError("in the file when it went");
  ASSERT_EQ(::unlink(File("ErrorLog").c_str()), 0);
  log->AddError("after the second removal");
  ASSERT_EQ(Written("ErrorLog").size(), 1u);
  EXPECT_NE(ReadLogFile(File("ErrorLog")).Lines[0].find("after the second removal"), std::string::npos);
}

// Each line is handed to the kernel before the call that logs it returns, so a kill right after the
// action it records loses none: the files hold them with nothing flushed or closed.
TEST_F(TLogDataTest, EveryLineIsInItsFileWhenItsCallReturns) {
  const std::string today = TodayText();
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    log->AddEvent("System", "event " + n);
    log->AddError("error " + n);
    log->AddChat("", "ann", "chat " + n);
    EXPECT_EQ(log->AddCallback(today, "Event=Call" + n), i);
    struct Kind {
      const char* File;
      std::string Text;
    } kinds[] = {{"EventLog", "|System|event " + n}, {"ErrorLog", "|error " + n}, {"LobbyChat", " ann: chat " + n},
                 {"Callback", "{\"Event\":\"Call" + n + "\"}"}};
    for (const Kind& k : kinds) {
      // Read while the log is still running and nothing was closed; in round i each file holds i +
      // 1 lines, the newest last.
      const std::vector<std::string> lines = ReadLogFile(File(k.File)).Lines;
      ASSERT_EQ(lines.size(), static_cast<size_t>(i + 1)) << k.File;
      EXPECT_NE(lines.back().find(k.Text), std::string::npos) << k.File << ": " << lines.back();
    }
  }
}

TEST_F(TLogDataTest, RetentionSweepsKeepTodayAndTheDaysAsked) {
  TDateTime today;
  ASSERT_TRUE(TryEncodeDateTime(2026, 5, 10, 12, 0, 0, 0, today));
  FreezeClock(today);
  ::mkdir(dir.Path("Logs").c_str(), 0755);
  for (const char* name : {"Callback2026-05-10.txt", "Callback2026-05-09.txt", "Callback2026-04-01.txt",
                           "EventLog2026-05-04.txt", "EventLog2026-05-03.txt", "ErrorLog2026-05-03.txt",
                           "LobbyChat2026-05-09.txt", "Callback-notes.txt", "EventLog2026-05-03.txt.bak"})
    WriteFileBytes(dir.Path(std::string("Logs/") + name), "x");
  // Today counts as the first day. With 1 only May 10 stays; with 7 the oldest day kept is May 4,
  // so May 3 goes, for EventLog and ErrorLog alike.
  Set(SysVars::CallbackFileDays, "1");
  Set(SysVars::LogDays, "7");
  Set(SysVars::LobbyChatDays, "-3");  // nonsense: must not delete today's or any file
  log->DeleteExpiredCallbacks();
  log->DeleteExpiredLogs();
  log->DeleteExpiredChat();
  auto exists = [&](const char* name) { return PathExists(dir.Path(std::string("Logs/") + name)); };
  EXPECT_TRUE(exists("Callback2026-05-10.txt"));
  EXPECT_FALSE(exists("Callback2026-05-09.txt"));
  EXPECT_FALSE(exists("Callback2026-04-01.txt"));
  EXPECT_TRUE(exists("EventLog2026-05-04.txt"));
  EXPECT_FALSE(exists("EventLog2026-05-03.txt"));
  EXPECT_FALSE(exists("ErrorLog2026-05-03.txt"));
  EXPECT_TRUE(exists("LobbyChat2026-05-09.txt"));
  // Only a name made of kind, date and .txt is swept; the notes and the .bak copy do not fit that
  // form and stay, even with an old date.
  EXPECT_TRUE(exists("Callback-notes.txt"));
  EXPECT_TRUE(exists("EventLog2026-05-03.txt.bak"));
}

TEST_F(TLogDataTest, AnUnwritableFileIsReportedAndItsLinesAreWrittenLater) {
  // A plain file where the Logs folder should be: nothing can be created inside it (even as root).
  WriteFileBytes(dir.Path("Logs"), "in the way");
  // The error log is itself one of the files that fail here, so the complaint is looked for on
  // standard error.
  testing::internal::CaptureStderr();
  log->AddError("kept while the folder is missing");
  log->AddEvent("Audit", "kept too");
  log->FlushErrorLog(true);
  log->FlushEventLog(true);
  std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_NE(complaints.find("cannot be opened"), std::string::npos) << complaints;

  ::unlink(dir.Path("Logs").c_str());
  log->AddError("after the repair");
  std::vector<std::string> errors = Written("ErrorLog");
  // The kept line comes before the new one: the order of logging survives the failure.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("kept while the folder is missing"), std::string::npos);
  // No event was logged since the repair, so the kept line gets to its file without a later one to
  // bring it.
  EXPECT_EQ(Written("EventLog").size(), 1u);
}

TEST_F(TLogDataTest, UnwrittenLinesAreBoundedAndTheLossIsReported) {
  WriteFileBytes(dir.Path("Logs"), "in the way");
  Set(SysVars::LogErrorDupes, "0");
  const std::string filler(1000, 'x');
  // Each line is longer than 1000 bytes, so this many exceed the limit by at least 499,000 bytes,
  // whatever its value.
  const size_t total = TLogData::kMaxPendingBytes / 1000 + 500;
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < total; ++i) log->AddError(std::to_string(i) + " " + filler);
  log->FlushErrorLog(true);
  std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_NE(complaints.find("lines were dropped"), std::string::npos);
  ::unlink(dir.Path("Logs").c_str());
  std::vector<std::string> written = Written("ErrorLog");
  EXPECT_LT(written.size(), total);
  // More than half must remain, so a log that threw away its whole backlog on reaching the limit
  // would fail here.
  EXPECT_GT(written.size(), total / 2);
  EXPECT_NE(written.back().find(std::to_string(total - 1) + " "), std::string::npos) << "the newest lines are kept";
}

// Lines that still cannot be written when the log ends are not dropped in silence: the end says
// how many of each log were lost, and where they were meant to go.
TEST_F(TLogDataTest, LinesLeftUnwrittenAtTheEndAreCounted) {
  WriteFileBytes(dir.Path("Logs"), "in the way");
  Set(SysVars::LogErrorDupes, "0");
  log->AddError("first");
  log->AddError("second");
  log->AddEvent("Audit", "third");
  // The capture starts after the lines were added, so the complaints made while adding them stay
  // out of the text checked.
  testing::internal::CaptureStderr();
  log.reset();
  std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_NE(complaints.find("2 ErrorLog lines could not be written to \"" + File("ErrorLog") + "\" and are lost"),
            std::string::npos)
      << complaints;
  EXPECT_NE(complaints.find("1 EventLog lines could not be written"), std::string::npos) << complaints;

  // A log that wrote everything says nothing at its end.
  ::unlink(dir.Path("Logs").c_str());
  log = std::make_unique<TLogData>();
  log->AddError("written");
  testing::internal::CaptureStderr();
  log.reset();
  complaints = testing::internal::GetCapturedStderr();
  EXPECT_EQ(complaints.find("could not be written"), std::string::npos) << complaints;
  EXPECT_EQ(ReadLogFile(File("ErrorLog")).Lines.size(), 1u);
}

// Files and folders the log makes are its owner's only.
// A fault whose report could not allocate still leaves its line in the day's error log, in the
// log's own form, beside the lines the log wrote itself.
TEST_F(TLogDataTest, AShortFaultReportsLineReachesTheErrorLogWithoutTheLog) {
  log = std::make_unique<TLogData>();  // started in its data folder, as the service's log
  const std::string report = dir.path() + "/bugreport.txt";
  SetEmergencyReportFiles(report, std::string());
  NoteLocalTimeOffset();
  // Nothing faults here. The request is filled in by hand with this thread's id, the address of a
  // real function and that of this stack frame, so reading code or stack through it finds mapped
  // memory.
  ExceptionRequest r{};
  r.Signal = SIGSEGV;
  r.CallingThreadId = platform::CurrentThreadId();
  r.Rip = r.ExceptAddr = reinterpret_cast<uintptr_t>(&SetEmergencyReportFiles);
  r.Rsp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  ASSERT_STREQ(WriteEmergencyReport(r, "a test's fault"), report.c_str());
  // Logged after the report, so the order of the two lines shows that the log appended to the file
  // and did not replace what was there.
  log->AddError("after the fault");
  const std::vector<std::string> lines = Written("ErrorLog");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 10), TodayText());
  EXPECT_EQ(lines[0].substr(19), "|An exception report was written to " + report + " (short, written without memory: a test's fault)");
  EXPECT_EQ(lines[1].substr(19), "|after the fault");
  const LogFileContents c = ReadLogFile(File("ErrorLog"));
  EXPECT_TRUE(c.HasBOM);
  EXPECT_TRUE(c.AllLinesCRLF);
  // These paths are global and would otherwise go on naming files in this test's folder.
  SetEmergencyReportFiles(std::string(), std::string());
}

TEST_F(TLogDataTest, LogFilesAndTheirFolderAreOwnerOnly) {
  ::umask(022);
  // Under umask 022 the usual 0777 and 0666 would come out as 0755 and 0644, so 0700 and 0600 show
  // that the log asks for the narrower rights itself.
  log->AddError("private");
  log->CloseLogFiles();
  struct stat st{};
  ASSERT_EQ(::stat(dir.Path("Logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(File("ErrorLog").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Needs LogData to be null, so a test that sets it must set it back. Without the fixture no
// settings are created here either, and the helpers have to manage without them. Line breaks are
// joined with " - " as in the files.
TEST(LogHelpers, WithoutALogTheyWriteToStandardError) {
  ASSERT_EQ(LogData, nullptr);
  testing::internal::CaptureStderr();
  LogError("no log yet\r\nsecond line");
  LogEvent("System", "plain");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("no log yet - second line"), std::string::npos);
  EXPECT_NE(out.find("System|plain"), std::string::npos);
}

}  // namespace
