// The cash tables in the service: RingGames.db's tables at the game server's start (the AutoStart
// ones open, each with its event and thread, after their settings are checked) and at its stop.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <stdexcept>
#include <string>

#include "accounts/Accounts.h"
#include "accounts/TAccountsManager.h"
#include "base/DXObject.h"
#include "games/RingGameList.h"
#include "service/GameServer.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"
#include "support/Waits.h"

namespace {

// Accounts.db and RingGames.db of a temporary data folder, for one test.
class RingWorld {
 public:
  explicit RingWorld(const std::string& rows) {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    if (!AccountsManager->LoadAccounts()) throw std::runtime_error("Accounts.db not loaded");
    SysVars::SiteName->SetsValue("Test room");
    ExecuteSql(dir_.Path("RingGames.db"),
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);" +
                   rows);
  }
  ~RingWorld() {
    if (GlobalVar->Running()) StopServer(true);
    RingGameList->Clear(true);
    CloseRingGamesDB();
    SysVars::SiteName->SetDefault();
    UnloadAccounts();
    GlobalVar->SetDataFolder("");
  }

 private:
  TempDir dir_;
};

TRingStatus StatusOf(const std::string& id) {
  DXHold<TRingGame> game(RingGameList->GetKeyObject(id));
  return game ? game->GameStatus() : rsClosed;
}

TEST(RingGamesService, AutoStartTablesOpenWithTheGameServerAndCloseWithIt) {
  RingWorld world(
      "INSERT INTO Games VALUES('Alpha', '{\"GameID\":\"Alpha\",\"AutoStart\":\"Yes\",\"Seats\":\"6\"}');"
      "INSERT INTO Games VALUES('Bravo', '{\"GameID\":\"Bravo\",\"AutoStart\":\"No\"}');");
  CapturedLog log;
  ASSERT_EQ(OpenRingGamesDB(), "");
  ASSERT_EQ(RingGameList->Count(), 2);
  EXPECT_EQ(StatusOf("Alpha"), rsClosed);

  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StatusOf("Alpha"), rsRunning);
  EXPECT_EQ(StatusOf("Bravo"), rsClosed);
  // The thread names itself as it begins.
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("DX_Ring (Alpha)") == 1; }));
  EXPECT_EQ(ThreadsNamed("DX_Ring (Bravo)"), 0);
  bool opened = false;
  for (const std::string& e : log.Events()) opened = opened || e == "Table|Alpha opened (*Auto*)";
  EXPECT_TRUE(opened) << ::testing::PrintToString(log.Events());

  // The stop waits for every table it closes to end.
  EXPECT_EQ(StopServer(false), "");
  EXPECT_EQ(StatusOf("Alpha"), rsClosed);
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("DX_Ring (Alpha)") == 0; }));
}

TEST(RingGamesService, AnAutoStartTableWithInvalidSettingsKeepsTheServerOffline) {
  RingWorld world(
      "INSERT INTO Games VALUES('Alpha', '{\"GameID\":\"Alpha\",\"AutoStart\":\"Yes\",\"TurnClock\":\"5\"}');");
  CapturedLog log;
  ASSERT_EQ(OpenRingGamesDB(), "");
  EXPECT_EQ(StartServer(), "Error in ring game Alpha: Turn Clock must be from 10 to 120 seconds");
  EXPECT_FALSE(GlobalVar->Running());
  EXPECT_EQ(StatusOf("Alpha"), rsClosed);
}


// The real service with an AutoStart table: the table opens with the game server, and the stop
// closes it, pays its seats and frees it once (the process ends cleanly under the sanitizers).
TEST(RingGamesBinary, AnAutoStartTableOpensAndTheServiceStopsCleanly) {
  TempMachineRoot root;
  ServerProcess server{root.path()};
  PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
  ExecuteSql(server.DefaultDataFolder() + "RingGames.db",
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Alpha', '{\"GameID\":\"Alpha\",\"AutoStart\":\"Yes\"}');");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_TRUE(server.WaitGameServerOnline());
  EXPECT_TRUE(WaitUntil([&] { return server.Stderr().find("Alpha opened") != std::string::npos; })) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0) << server.Stderr();
  EXPECT_EQ(server.Stderr().find("AddressSanitizer"), std::string::npos) << server.Stderr();
}

}  // namespace
