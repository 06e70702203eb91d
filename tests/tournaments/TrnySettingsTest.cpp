// The tournament property table (its lists, defaults and the copies into and out of a tournament)
// and Tournaments.db (creation, version check, the tournaments it creates at the start, rows).
#include "tournaments/TTrnySettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/DXObject.h"
#include "base/Json.h"
#include "games/TournamentList.h"
#include "settings/StructureTexts.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"
#include "tournaments/TTournament.h"
#include "tournaments/TournamentsDB.h"

namespace {

// A data folder for one test, Tournaments.db closed and the list emptied afterwards.
class TournamentsFolder {
 public:
  TournamentsFolder() { GlobalVar->SetDataFolder(dir_.path() + "/"); }
  // The database is closed while its folder is still set, and dir_ goes after this body has run.
  // Emptying the list lets the next test count its tournaments from zero.
  ~TournamentsFolder() {
    CloseTournamentsDB();
    TournamentList->Clear(false);
    GlobalVar->SetDataFolder("");
  }
  // The path for the SQL helpers, which read and prepare the file without going through the
  // tournament code.
  std::string File() const { return dir_.Path("Tournaments.db"); }

 private:
  TempDir dir_;
};

TEST(TrnySettings, TheThreeListsNameTheSameSeventyFiveSettingsAndStatusIsSecondInGridAndApi) {
  TTrnySettings s;
  // Each list pairs a name with a pointer to a property of this same object. The stored list has
  // 75; the other two add Status, which makes 76.
  ASSERT_EQ(s.PropertyList.size(), 75u);
  ASSERT_EQ(s.GridList.size(), 76u);
  ASSERT_EQ(s.APIList.size(), 76u);
  EXPECT_EQ(s.PropertyList.front().first, "GameID");
  EXPECT_EQ(s.PropertyList.back().first, "Note");
  EXPECT_EQ(s.GridList[1].first, "Status");
  EXPECT_EQ(s.APIList[1].first, "Status");
  EXPECT_EQ(s.GridList[1].second, &s.Status);
  EXPECT_EQ(TTrnySettings::Find(s.PropertyList, "Status"), nullptr) << "Status is never stored";
  // The keys that differ from their field, and a few grid and API names.
  EXPECT_EQ(TTrnySettings::Find(s.PropertyList, "Private"), &s.PrivateGame);
  EXPECT_EQ(TTrnySettings::Find(s.PropertyList, "startmin"), &s.StartNow);
  EXPECT_EQ(TTrnySettings::Find(s.PropertyList, "Threshold"), &s.RebuyThreshold);
  EXPECT_EQ(TTrnySettings::Find(s.GridList, "BringIn%"), &s.BringInPercent);
  EXPECT_EQ(TTrnySettings::Find(s.APIList, "Chips"), &s.StartingChips);
  EXPECT_EQ(TTrnySettings::Find(s.APIList, "PW"), &s.Password);
  EXPECT_EQ(TTrnySettings::Find(s.APIList, "Level"), &s.LevelDuration);
  // Every list holds each property once, and the grid and API lists are the stored one with Status.
  std::vector<TTrnyProp*> stored, grid, api;
  // Pointers are compared, not names, because the names differ from list to list: the API's
  // "Chips" has to stand where the stored list has StartingChips. Equal vectors also prove the
  // same order.
  for (const auto& [n, p] : s.PropertyList) stored.push_back(p);
  for (const auto& [n, p] : s.GridList)
    if (p != &s.Status) grid.push_back(p);
  for (const auto& [n, p] : s.APIList)
    if (p != &s.Status) api.push_back(p);
  EXPECT_EQ(grid, stored);
  EXPECT_EQ(api, stored);
  EXPECT_EQ(s.AutoStart.AdminKey, "trnyAutoStart");
  EXPECT_EQ(s.DisconBank.AdminKey, "trnyDisBank");
  EXPECT_EQ(s.AutoStart.PropLabel, "Auto online");
}

TEST(TrnySettings, ANewTableHoldsTheDefaultsAndResetDefaultsBringsThemBack) {
  TTrnySettings s;
  // Run once on a new table and once after the reset; the argument tells a failure of one from the
  // other.
  auto check = [&](const char* when) {
    EXPECT_EQ(s.GameType.Value, "No Limit Hold'em") << when;
    EXPECT_EQ(s.Seats.Value, "9") << when;
    EXPECT_EQ(s.MaxEntrants.Value, "9") << when;
    EXPECT_EQ(s.BuyIn.Value, "1500") << when;
    EXPECT_EQ(s.StartingChips.Value, "1500") << when;
    EXPECT_EQ(s.TurnClock.Value, "30") << when;
    EXPECT_EQ(s.LevelDuration.Value, "10") << when;
    EXPECT_EQ(s.StartTime.Value, "0000-00-00 00:00") << when;
    EXPECT_EQ(s.Blinds.Value, DefaultBlindStructure()) << when;
    EXPECT_EQ(s.Payout.Value, DefaultPayoutStructure()) << when;
  };
  check("new");
  // Overwrites all stored properties, so a checked one that ResetDefaults passed over would still
  // read "changed". Status is not in this list and is set by itself.
  for (auto& [name, prop] : s.PropertyList) prop->Value = "changed";
  s.Status.Value = "kept";
  s.ResetDefaults();
  check("reset");
  EXPECT_EQ(s.Status.Value, "kept");
  EXPECT_EQ(s.GameType.PickList.substr(0, 14), "Limit Hold'em|");
  EXPECT_EQ(s.GameType.PickList.find("Cap Limit"), std::string::npos) << "tournaments play no Cap Limit game";
  // The last six characters include the separator, so Mixed is a whole entry of its own and the
  // last one.
  EXPECT_EQ(s.GameType.PickList.substr(s.GameType.PickList.size() - 6), "|Mixed");
}

TEST(TrnySettings, SaveToConvertsTheTextsAndStopsAtAnIntegerThatIsNone) {
  TTrnySettings s;
  s.GameID.Value = "Cup";
  s.BuyIn.Value = "abc";
  s.EntryFee.Value = "12.346";
  s.StartFull.Value = "maybe";
  s.Shootout.Value = "maybe";
  s.PrivateGame.Value = "YES";
  // Games are trimmed, matched without regard to case and written in their proper spelling; the
  // unknown "Nonsense" is dropped, which leaves two.
  s.MixedList.Value = " pot limit omaha ,Nonsense, limit razz ";
  // Blank entries at either end go, but the one between Gold and Silver stays, so the list keeps
  // three places.
  s.PayoutTickets.Value = " , Gold , , Silver ,";
  TTournament t("Cup", "");
  s.SaveTo(t);
  // Unreadable money becomes 0 without an exception, unlike the unreadable integer further down.
  EXPECT_EQ(t.BuyIn(), TMoney()) << "money that is none stores 0";
  EXPECT_EQ(MoneyText(t.EntryFee()), "12.35") << "rounded to whole hundredths";
  EXPECT_TRUE(t.StartFull()) << "neither yes nor no reads as True for StartFull";
  EXPECT_FALSE(t.Shootout()) << "and as False for Shootout";
  EXPECT_TRUE(t.PrivateGame());
  EXPECT_EQ(t.MixedList(), "Pot Limit Omaha, Limit Razz");
  EXPECT_EQ(t.GameList(), (std::vector<std::string>{"Pot Limit Omaha", "Limit Razz"}));
  EXPECT_EQ(t.PayoutTickets(), "Gold, , Silver");
  EXPECT_EQ(t.SeatsPerTable(), 9);

  // The second save shows that SaveTo writes property by property and undoes nothing. The emptied
  // MixedList is already stored when Seats throws, while StartingChips comes later and keeps 1500
  // instead of 2000. After the exception the tournament holds a mixture of new and old values.
  s.MixedList.Value = "";
  s.Seats.Value = "x";
  s.StartingChips.Value = "2000";
  EXPECT_THROW(s.SaveTo(t), std::invalid_argument);
  EXPECT_EQ(t.SeatsPerTable(), 9) << "the bad integer and everything after it stay";
  EXPECT_EQ(t.StartingChips(), 1500);
  EXPECT_EQ(t.GameList(), (std::vector<std::string>{"No Limit Hold'em"})) << "an empty list plays the game type";
}

TEST(TrnySettings, LoadFromGivesTheTextsBackWithTheStatus) {
  TTrnySettings s;
  s.GameID.Value = "Cup";
  s.StartTime.Value = "2099-01-01 10:00";
  s.RegMinutes.Value = "30";
  // Given in the form the tournament gives back, with two decimals, since the loop below compares
  // the texts exactly.
  s.Bounty.Value = "2.50";
  TTournament t("Cup", "");
  s.SaveTo(t);
  TTrnySettings back;
  back.LoadFrom(t);
  for (const auto& [name, prop] : s.PropertyList)
    EXPECT_EQ(TTrnySettings::Find(back.PropertyList, name)->Value, prop->Value) << name;
  EXPECT_EQ(back.Bounty.Value, "2.50");
  EXPECT_EQ(back.Status.Value, "Offline");
  t.SetGameStatus(tsRegistering);
  // Before registration opens the status shows an x where the number of entrants would stand; with
  // the flag off the same tournament shows 0.
  t.SetPreRegPeriod(true);
  back.LoadFrom(t);
  EXPECT_EQ(back.Status.Value, "Registered: x of 9") << "registration not open yet";
  t.SetPreRegPeriod(false);
  back.LoadFrom(t);
  EXPECT_EQ(back.Status.Value, "Registered: 0 of 9");
  t.SetGameStatus(tsPlaying);
  // The last-game flag adds the leading asterisk. Nobody has entered, so the numbers are 0 of 0.
  t.SetLastGame(true);
  back.LoadFrom(t);
  EXPECT_EQ(back.Status.Value, "*Playing: 0 of 0");
  t.SetGameStatus(tsClosed);
}

TEST(TournamentsDB, AFreshFolderGetsTheFileWithItsVersionAndNoTournament) {
  TournamentsFolder folder;
  // An empty text means success; anything else is the reason the file was refused.
  ASSERT_EQ(OpenTournamentsDB(), "");
  EXPECT_EQ(TournamentList->Count(), 0);
  EXPECT_EQ(ReadTextPairs(folder.File(), "SELECT Name, Value FROM Meta"),
            (std::map<std::string, std::string>{{"Version", "7.00"}}));
  EXPECT_TRUE(ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games").empty());
}

TEST(TournamentsDB, AnotherVersionOrNoneIsRefusedWithItsTextAndLoadsNothing) {
  {
    TournamentsFolder folder;
    // The file is prepared before the open and holds a row, so the empty list below proves that a
    // wrong version stops the open before any tournament is loaded.
    ExecuteSql(folder.File(),
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','6.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Old', '{\"GameID\":\"Old\"}');");
    EXPECT_EQ(OpenTournamentsDB(), "Unexpected Tournaments.db version found: 6.00");
    EXPECT_EQ(TournamentList->Count(), 0);
    EXPECT_FALSE(SaveTournamentRow("New", "{}")) << "a refused file is never written";
  }
  {
    TournamentsFolder folder;
    // Here Meta exists but has no Version row, which gives a different text from a version that
    // does not match.
    ExecuteSql(folder.File(),
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Old', '{\"GameID\":\"Old\"}');");
    EXPECT_EQ(OpenTournamentsDB(), "Unknown Tournaments.db format found");
    EXPECT_EQ(TournamentList->Count(), 0);
  }
}

TEST(TournamentsDB, APropertyTableRoundTripsWithEveryKeyInOrderAndAwkwardTextsIntact) {
  TournamentsFolder folder;
  ASSERT_EQ(OpenTournamentsDB(), "");
  TTrnySettings s;
  // The quotes have to survive as the row's key, inside the JSON text and inside the lobby packet.
  s.GameID.Value = "Cup \"A\"";
  s.Description.Value = "Line one\r\nLine \"two\"\twith a tab and a back\\slash";
  // A backslash, a quote, a line feed and a tab at the very end: the text must be escaped and must
  // not be trimmed.
  s.Note.Value = "\\\"\n\t";
  s.Password.Value = "p\\w\"d";
  s.Ticket.Value = "Gold";
  s.StartTime.Value = "2099-12-31 23:59";
  ASSERT_TRUE(s.SaveToDB());
  ASSERT_TRUE(s.SaveToDB()) << "storing twice replaces the row";
  EXPECT_EQ(ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games").size(), 1u);

  // The stored object: the 75 keys in list order, every value a string.
  const std::string json = StoredTournamentRow("Cup \"A\"");
  // The row holds exactly the text SettingsJson makes, so the checks on its form below apply to
  // both.
  ASSERT_EQ(json, s.SettingsJson());
  const TPacket members = ParseJsonObject(json);
  ASSERT_EQ(members.size(), 75u);
  for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(LineName(members[i]), s.PropertyList[i].first);
  // This searches the values too, so a setting above that contained a colon followed by a blank
  // would fail it.
  EXPECT_EQ(json.find(": "), std::string::npos) << "no blanks between members";

  // Opening is what loads the rows, so the tournament found next was built from the stored text
  // and not from s.
  CloseTournamentsDB();
  ASSERT_EQ(OpenTournamentsDB(), "");
  // Declared after folder, so this hold is released before the folder's destructor empties the
  // list.
  DXHold<TTournament> t(TournamentList->GetKeyObject("cup \"a\""));
  ASSERT_TRUE(t) << "the key is found without regard to case";
  EXPECT_EQ(t->GameStatus(), tsClosed);
  TTrnySettings back;
  back.LoadFrom(*t);
  for (const auto& [name, prop] : s.PropertyList)
    EXPECT_EQ(TTrnySettings::Find(back.PropertyList, name)->Value, prop->Value) << name;
  // Inside the packet the quotes of the ID are escaped with backslashes.
  EXPECT_NE(t->GetLobbyPacket(0).find("ID=\"Cup \\\"A\\\"\""), std::string::npos) << "the packets are made at load";

  // A rename stores the new row and deletes the old one.
  CapturedLog log;
  // The row is keyed by GameID, so saving under a new name adds a second row beside the old one.
  // With the save first, a failure between the two steps leaves two rows rather than none.
  s.GameID.Value = "Cup B";
  ASSERT_TRUE(s.SaveToDB());
  ASSERT_TRUE(DeleteTournamentRow("Cup \"A\"", "admin"));
  EXPECT_EQ(ReadTextPairs(folder.File(), "SELECT GameID, Settings FROM Games").size(), 1u);
  ASSERT_TRUE(DeleteTournamentRow("Nothing", "*API*")) << "deleting a name without a row still succeeds";
  // The log was started just before the rename, so the list also shows that SaveToDB adds no
  // event, while a deletion is logged even when no row was there.
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"Table|Cup \"A\" deleted (admin)", "Table|Nothing deleted (*API*)"}));
  EXPECT_EQ(VacuumTournamentsDB(), "");
}

TEST(TournamentsDB, AnUnreadableOrInvalidRowIsLoggedAndStaysOfflineWithoutStoppingTheLoad) {
  TournamentsFolder folder;
  CapturedLog log;
  // SQLite compares the key with regard to case, so 'Alpha' and 'alpha' can both be rows; the
  // tournament list does not, and the later one is left out.
  ExecuteSql(folder.File(),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Alpha', '{\"GameID\":\"Other\",\"Seats\":\"6\",\"MaxEntrants\":\"12\","
             "\"Unknown\":\"x\"}');"
             "INSERT INTO Games VALUES('Bravo', '{\"Seats\":\"six\",\"BuyIn\":\"20.50\"}');"
             "INSERT INTO Games VALUES('Charlie', '{\"Seats\":\"11\"}');"
             "INSERT INTO Games VALUES('alpha', '{}');"
             "INSERT INTO Games VALUES('Delta', 'not json at all');");
  // Bad rows do not make the open fail; they are reported in the log, one error each.
  ASSERT_EQ(OpenTournamentsDB(), "");
  EXPECT_EQ(TournamentList->GetKeys(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}))
      << "the second spelling of a name is not added";
  EXPECT_TRUE(log.Events().empty()) << "loading logs no creation";

  DXHold<TTournament> alpha(TournamentList->GetKeyObject("Alpha"));
  ASSERT_TRUE(alpha);
  // The member "GameID":"Other" loses to the key of the row, and the member "Unknown" is passed
  // over.
  EXPECT_EQ(alpha->GameID(), "Alpha") << "the row's key names it";
  EXPECT_EQ(alpha->SeatsPerTable(), 6);
  EXPECT_EQ(alpha->MaxEntrants(), 12);
  EXPECT_EQ(alpha->GameType(), "No Limit Hold'em") << "a missing member takes its default";
  // The row says nothing of AutoStart, so this is the default. It gives the False of the next two
  // tournaments its meaning: the load switched it off.
  EXPECT_TRUE(alpha->AutoStart());

  DXHold<TTournament> bravo(TournamentList->GetKeyObject("Bravo"));
  ASSERT_TRUE(bravo);
  // Unlike SaveTo, which stops at a bad integer, loading replaces "six" with 9 and goes on to
  // BuyIn.
  EXPECT_EQ(bravo->SeatsPerTable(), 9) << "an unreadable number takes its default";
  EXPECT_EQ(MoneyText(bravo->BuyIn()), "20.50") << "the rest of the row is kept";
  EXPECT_FALSE(bravo->AutoStart()) << "and it is not put online by itself";
  EXPECT_TRUE(log.HasError("Tournaments.db: tournament Bravo stays offline, its settings cannot be read"));

  DXHold<TTournament> charlie(TournamentList->GetKeyObject("Charlie"));
  ASSERT_TRUE(charlie);
  EXPECT_FALSE(charlie->AutoStart());
  // 11 is a readable number but outside 2 to 10, so the log carries the text of the broken rule
  // instead of "cannot be read".
  EXPECT_TRUE(log.HasError("Tournaments.db: tournament Charlie stays offline, Seat count must be from 2 to 10"));
  EXPECT_TRUE(log.HasError("Tournaments.db: tournament Delta stays offline, its settings cannot be read"));
  // One each for Bravo, Charlie and Delta: the unknown member in Alpha and the dropped second
  // spelling log no error.
  EXPECT_EQ(log.Errors().size(), 3u) << ::testing::PrintToString(log.Errors());
}

}  // namespace
