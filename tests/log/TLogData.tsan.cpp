// Many threads logging at once while the writer thread flushes: every line reaches its file once.
#include "log/TLogData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "settings/SystemSettings.h"
#include "support/LogFiles.h"
#include "support/TempDir.h"

namespace {

TEST(TLogDataRace, ConcurrentWritersLoseNoLine) {
  TempDir dir;
  CreateSysVars();
  GlobalVar->SetDataFolder(dir.path() + "/");
  SysVars::LogErrorDupes->SetsValue("0");
  const int kThreads = 6, kLines = 300;
  {
    TLogData log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          std::string tag = std::to_string(t) + "-" + std::to_string(i);
          log.AddEvent("Audit", tag);
          log.AddError(tag);
          log.AddChat("", "p" + tag, "hi");
          log.AddCallback(TodayText(), "Event=" + tag);
          if (i % 50 == 0) {
            log.GetAllEvents();
            log.CloseLogFiles();
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  for (const char* kind : {"EventLog", "ErrorLog", "LobbyChat", "Callback"}) {
    LogFileContents c = ReadLogFile(LogFilePath(dir.path(), kind, TodayText()));
    EXPECT_TRUE(c.HasBOM) << kind;
    EXPECT_EQ(c.Lines.size(), static_cast<size_t>(kThreads * kLines)) << kind;
  }
  FreeSysVars();
  GlobalVar->SetDataFolder("");
}

// The writer sleeps while every line is in its file; a line a file cannot take wakes it, and it then
// writes that line on its own (no later line, flush or close brings it) once the file can take it.
TEST(TLogDataRace, TheWriterSleepsUntilALineWaitsAndThenWritesItOnItsOwn) {
  TempDir dir;
  CreateSysVars();
  GlobalVar->SetDataFolder(dir.path() + "/");
  {
    TLogData log;
    const std::string file = LogFilePath(dir.path(), "ErrorLog", TodayText());
    EXPECT_TRUE(log.WriterMaySleep()) << "nothing to write again: the writer sleeps";
    for (const char* text : {"first kept line", "second kept line"}) {
      // A plain file where the Logs folder should be: nothing can be made inside it.
      WriteFileBytes(dir.Path("Logs"), "in the way");
      testing::internal::CaptureStderr();
      log.AddError(text);
      testing::internal::GetCapturedStderr();
      EXPECT_FALSE(log.WriterMaySleep()) << "a line waits: the writer retries it";
      ::unlink(dir.Path("Logs").c_str());
      ASSERT_TRUE(WaitForLogLine(file, text, 60000)) << text;
      // The file and its folder go again for the next round.
      log.CloseLogFiles();
      ::unlink(file.c_str());
      ::rmdir(dir.Path("Logs").c_str());
    }
    EXPECT_TRUE(log.WriterMaySleep());
  }  // ends the sleeping writer
  FreeSysVars();
  GlobalVar->SetDataFolder("");
}

}  // namespace
