// RingGames.db: its creation, its version check, the tables it creates at the start, and the row
// operations of the console and the API.
#include "tables/RingGamesDB.h"

#include <gtest/gtest.h>

#include <string>

#include "base/DXObject.h"
#include "base/ESQLite3Error.h"
#include "games/RingGameList.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

// A data folder for one test, RingGames.db closed and the list emptied afterwards.
class RingGamesFolder {
 public:
  // The folder is set with a trailing slash because users of `DataFolder()` append file names
  // directly to it. Construct this before `OpenRingGamesDB`, which takes its file from that
  // folder.
  RingGamesFolder() { GlobalVar->SetDataFolder(dir_.path() + "/"); }
  // This body runs before `dir_` is destroyed, so the database is closed while its directory still
  // exists. The list and the data folder are global, so whatever stayed in them would reach the
  // next test.
  ~RingGamesFolder() {
    CloseRingGamesDB();
    RingGameList->Clear(true);
    GlobalVar->SetDataFolder("");
  }
  std::string File() const { return dir_.Path("RingGames.db"); }

 private:
  TempDir dir_;
};

TEST(RingGamesDB, AFreshFolderGetsTheFileWithItsVersionAndNoTables) {
  RingGamesFolder folder;
  // An empty string means success; a failure comes back as its message.
  ASSERT_EQ(OpenRingGamesDB(), "");
  EXPECT_EQ(RingGameList->Count(), 0);
  // The whole map is compared, so an additional row in Meta fails the test too.
  EXPECT_EQ(ReadTextPairs(folder.File(), "SELECT Name, Value FROM Meta"),
            (std::map<std::string, std::string>{{"Version", "7.00"}}));
  EXPECT_TRUE(ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games").empty());
}

TEST(RingGamesDB, AnotherVersionIsRefusedAndLoadsNothing) {
  RingGamesFolder folder;
  // The file is written before the open, so `OpenRingGamesDB` meets an existing database instead
  // of creating one.
  ExecuteSql(folder.File(),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','6.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Old', '{\"GameID\":\"Old\"}');");
  EXPECT_EQ(OpenRingGamesDB(), "Unexpected RingGames.db version found: 6.00");
  EXPECT_EQ(RingGameList->Count(), 0);
  EXPECT_FALSE(SaveRingGameRow("New", "{}")) << "a refused file is never written";
}

TEST(RingGamesDB, RowsBecomeClosedTablesWithDefaultsForMissingMembers) {
  RingGamesFolder folder;
  CapturedLog log;
  // Each row is one case: Alpha has a number stored as text and an unknown member, Bravo a number
  // that cannot be parsed, alpha differs from Alpha only in case, and Charlie's settings are not
  // JSON.
  ExecuteSql(folder.File(),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Alpha', '{\"GameID\":\"Alpha\",\"Seats\":\"6\",\"Unknown\":\"x\"}');"
             "INSERT INTO Games VALUES('Bravo', '{\"GameID\":\"Bravo\",\"Seats\":\"six\"}');"
             "INSERT INTO Games VALUES('alpha', '{\"GameID\":\"alpha\"}');"
             "INSERT INTO Games VALUES('Charlie', 'not json at all');");
  ASSERT_EQ(OpenRingGamesDB(), "");
  // Charlie stays although its text is not JSON, while Bravo's single bad number drops the whole
  // row.
  EXPECT_EQ(RingGameList->GetKeys(), (std::vector<std::string>{"Alpha", "Charlie"}))
      << "a row that cannot be read is skipped, the second spelling of a name is not added";
  EXPECT_TRUE(log.HasError("Bravo")) << ::testing::PrintToString(log.Errors());
  EXPECT_TRUE(log.Events().empty()) << "loading logs no creation";

  DXHold<TRingGame> alpha(RingGameList->GetKeyObject("Alpha"));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->GameStatus(), rsClosed);
  EXPECT_EQ(alpha->Seats(), 6);
  EXPECT_EQ(alpha->GameType(), "No Limit Hold'em");
  EXPECT_EQ(alpha->SmallestChip(), TextToMoney("0.01", TMoney())) << "the property default, not the object's";
  EXPECT_TRUE(alpha->AutoStart());
  EXPECT_EQ(alpha->TurnWarning(), 10);
  EXPECT_EQ(alpha->GetTablePacket(), "Seats=6\r\n") << "the packets are prepared at the load";
}

TEST(RingGamesDB, StoringReplacesTheRowByteForByteAndDeletingLogs) {
  RingGamesFolder folder;
  CapturedLog log;
  ASSERT_EQ(OpenRingGamesDB(), "");
  TRingSettings s;
  // The defaults come first, as resetting later would wipe the values set below.
  s.ResetDefaults();
  // The quotes, the commas, the non-ASCII letter and the markup below must all survive both the
  // JSON text and the database.
  s.GameID.Value = "Table \"1\"";
  s.RakePercent.Value = "5, 4, 3";
  s.Description.Value = "über <b>alles</b>";
  ASSERT_TRUE(s.SaveToDB());
  // The GameID is unchanged, so this save meets the row already stored and must leave one row,
  // with 6 seats.
  s.Seats.Value = "6";
  ASSERT_TRUE(s.SaveToDB());
  auto rows = ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games");
  ASSERT_EQ(rows.size(), 1u) << "a second store replaces the row";
  const std::string stored = rows.at("Table \"1\"");
  EXPECT_EQ(stored, s.SettingsJson());

  // Load it as the start does, then back out: the same bytes.
  CloseRingGamesDB();
  ASSERT_EQ(OpenRingGamesDB(), "");
  DXHold<TRingGame> game(RingGameList->GetKeyObject("Table \"1\""));
  ASSERT_TRUE(game);
  TRingSettings back;
  // The values go from row to table to settings and back to a row, so a property lost or
  // reformatted on the way changes the bytes.
  back.LoadFrom(*game);
  ASSERT_TRUE(back.SaveToDB());
  EXPECT_EQ(StoredRingGameRow("Table \"1\""), stored);

  EXPECT_TRUE(DeleteRingGameRow("Table \"1\"", "admin"));
  EXPECT_TRUE(DeleteRingGameRow("Nobody", "*API*")) << "no row to delete is no failure";
  EXPECT_TRUE(ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games").empty());
  const auto events = log.Events();
  // The log has been capturing since before the first open, so two events also prove that the
  // saves and the reload logged none, and that deleting an absent row still logs.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "Table|Table \"1\" deleted (admin)");
  EXPECT_EQ(events[1], "Table|Nobody deleted (*API*)");
  EXPECT_EQ(VacuumRingGamesDB(), "");
}

}  // namespace
