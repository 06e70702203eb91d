// The real server killed (SIGKILL) while it refunds crash files at its start, then started again:
// every stake reaches its player exactly once, and the house gives up exactly what the players got.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "accounts/StoredMoney.h"
#include "base/Money.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 40;

struct Counts {
  int fresh = 0;    // "*.dat" not yet taken
  int working = 0;  // renamed to a work name
};

Counts CountCrashFiles(const std::string& folder) {
  Counts c;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".recovering-") != std::string::npos) ++c.working;
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) ++c.fresh;
  }
  return c;
}

void SetPorts(ServerProcess& server) {
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    server.SetRegistryValue(name, std::to_string(FreeLoopbackPort()));
}

// Launches the server and kills it once `due` says so (or it ended by itself); true when killed.
template <class Due>
bool LaunchAndKillWhen(const std::string& root, const std::string& crash, Due due) {
  ServerProcess server(root);
  SetPorts(server);
  server.Launch({"--foreground"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (due(CountCrashFiles(crash))) {
      server.Stop(SIGKILL);
      return true;
    }
    if (server.Stdout().find("Service started") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server.Stop(SIGKILL);
  return false;
}

TMoney Stored(std::map<std::string, std::string>& rows, const std::string& key) {
  TMoney m;
  EXPECT_TRUE(StoredTextToMoney(rows[key], m)) << key << " = \"" << rows[key] << "\"";
  return m;
}

TEST(CrashRecoveryKill, AKilledRecoveryCreditsEveryPlayerExactlyOnce) {
  TempMachineRoot root;
  std::string data;
  {
    ServerProcess first(root.path());
    ASSERT_TRUE(first.Start()) << first.Stderr();
    data = first.DefaultDataFolder();
    ASSERT_EQ(first.Stop(), 0);
  }
  const std::string db = data + "Accounts.db";
  ExecuteSql(db, "INSERT INTO Players (Player, Balance, Balance2) VALUES ('alice', '100', '0');"
                 "INSERT INTO Players (Player, Balance, Balance2) VALUES ('bob', '0', '50');");
  const std::string crash = data + "CrashProtect/";
  for (int i = 0; i < kFiles; ++i) {
    // Cash tables in the primary currency, tournament registrations in the secondary one.
    WriteFileBytes(crash + "Ring-P-Table " + std::to_string(i) + ".dat", "\xEF\xBB\xBF" "alice=1.25\r\nbob=2\r\n");
    WriteFileBytes(crash + "TReg-S-Cup%3A" + std::to_string(i) + ".dat", "\xEF\xBB\xBF" "bob=3+0.5\r\n");
  }

  // Killed as soon as the first file is taken, then half-way, then left to finish.
  EXPECT_TRUE(LaunchAndKillWhen(root.path(), crash, [](Counts c) { return c.working > 0; }));
  EXPECT_TRUE(LaunchAndKillWhen(root.path(), crash, [](Counts c) { return c.fresh <= kFiles; }))
      << "the recovery finished before it could be killed half-way";
  {
    ServerProcess last(root.path());
    SetPorts(last);
    ASSERT_TRUE(last.Start({}, 180000)) << last.Stderr();
    const std::string errors = LogFilePath(data, "ErrorLog", TodayText());
    EXPECT_TRUE(WaitForLogLine(errors, "Crash recovery implemented, details in Event Log"));
    ASSERT_EQ(last.Stop(), 0);
  }

  const Counts left = CountCrashFiles(crash);
  EXPECT_EQ(left.fresh + left.working, 0);
  EXPECT_FALSE(fs::exists(crash + "Failed"));
  auto primary = ReadTextPairs(db, "SELECT Player, Balance FROM Players");
  auto secondary = ReadTextPairs(db, "SELECT Player, Balance2 FROM Players");
  auto house = ReadTextPairs(db, "SELECT Name, Value FROM House");
  EXPECT_EQ(Stored(primary, "alice"), TMoney::FromUnits(100) + TMoney::FromRaw(12500) * kFiles);
  EXPECT_EQ(Stored(primary, "bob"), TMoney::FromUnits(2) * kFiles);
  EXPECT_EQ(Stored(secondary, "bob"), TMoney::FromUnits(50) + TMoney::FromRaw(35000) * kFiles);
  EXPECT_EQ(Stored(house, "RingAccount"), -TMoney::FromRaw(32500) * kFiles);
  EXPECT_EQ(Stored(house, "TourneyAccount2"), -TMoney::FromUnits(3) * kFiles);
  EXPECT_EQ(Stored(house, "EntryFeeAccount2"), -TMoney::FromRaw(5000) * kFiles);
}

}  // namespace
