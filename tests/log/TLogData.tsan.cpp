// Many threads logging at once while the writer thread flushes: every line reaches its file once.
#include "log/TLogData.h"

#include <gtest/gtest.h>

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

}  // namespace
