// Blacklist.db and EMailLists.db: made at the first start, rewritten whole after each change, read
// back at the next start; a save that fails leaves the rows of the last good save.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TBlacklistData.h"
#include "accounts/TEMailData.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

using RowList = std::vector<std::vector<std::string>>;

// Checks that the two list stores write and reload their rows faithfully, and that the blacklist
// rules bar the right visitors. Before and after each store test the fixture empties the global
// lists, and it points the data folder at a fresh temporary one, so a test meets only what it adds
// or loads. Store tests load first, which also makes a file not there yet, then change the lists
// in memory, save, and compare the file through SQL or reload it with Restart. An empty returned
// text means success. The matching tests use no files.
class ListStores : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    BlacklistList->Clear(true);
    EmailLists->Clear(true);
  }
  void TearDown() override {
    BlacklistList->Clear(true);
    EmailLists->Clear(true);
  }
  std::string Db(const char* name) const { return dir_.Path(name); }
  // A new start: the lists in memory are gone and read again from the files.
  void Restart() {
    BlacklistList->Clear(true);
    EmailLists->Clear(true);
    // A failed ASSERT in here leaves only Restart, not the test that called it, so the test's own
    // checks after the call must also catch a load that went wrong.
    ASSERT_EQ(LoadBlacklist(), "");
    ASSERT_EQ(LoadEmailLists(), "");
  }

  // gtest builds a new fixture object for each test, so no database file is carried from one test
  // to the next.
  TempDir dir_;
  CapturedLog log_;
};

TEST_F(ListStores, TheFirstStartMakesBothFilesWithTheirVersion) {
  ASSERT_EQ(LoadEmailLists(), "");
  ASSERT_EQ(LoadBlacklist(), "");
  for (const char* file : {"Blacklist.db", "EMailLists.db"}) {
    SCOPED_TRACE(file);
    // The whole table is compared, so a second row in Meta fails the test just as a wrong version
    // does.
    EXPECT_EQ(ReadTextPairs(Db(file), "SELECT Name, Value FROM Meta"),
              (std::map<std::string, std::string>{{"Version", "7.00"}}));
  }
  EXPECT_TRUE(ReadRows(Db("Blacklist.db"), "SELECT * FROM Blacklist").empty());
  EXPECT_TRUE(ReadRows(Db("EMailLists.db"), "SELECT * FROM Emails").empty());
  EXPECT_EQ(BlacklistList->Count(), 0);
  EXPECT_EQ(EmailLists->Count(), 0);
}

TEST_F(ListStores, BlacklistEntriesSurviveARestartUnderNewKeys) {
  ASSERT_EQ(LoadBlacklist(), "");
  const std::string a = AddBlacklistEntry("2026-01-02 03:04", "Bob", "", "", "Any", "cheat");
  // The note holds a two-byte UTF-8 letter, which has to come back from the file byte for byte.
  AddBlacklistEntry("2026-01-03 00:00", "Bob", "10.0.*.*", "PC-1", "All", "n\xC3\xB6te");  // same player twice
  AddBlacklistEntry("2026-01-04 00:00", "", "::1", "", "Any", "");
  ASSERT_EQ(SaveBlacklist(), "");
  EXPECT_EQ(ReadRows(Db("Blacklist.db"), "SELECT Date, Player, IP, PC, Match, Note FROM Blacklist"),
            (RowList{{"2026-01-02 03:04", "Bob", "", "", "Any", "cheat"},
                  {"2026-01-03 00:00", "Bob", "10.0.*.*", "PC-1", "All", "n\xC3\xB6te"},
                  {"2026-01-04 00:00", "", "::1", "", "Any", ""}}));

  Restart();
  // The old keys are of no use after the restart, so the entries are found by position: back[1] is
  // the second one added.
  const std::vector<BlacklistEntry> back = BlacklistEntries();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].Player, "Bob");
  EXPECT_EQ(back[1].IP, "10.0.*.*");
  EXPECT_EQ(back[1].PC, "PC-1");
  EXPECT_EQ(back[1].Match, "All");
  EXPECT_EQ(back[1].Note, "n\xC3\xB6te");
  for (const BlacklistEntry& e : back) {
    EXPECT_EQ(e.ID.size(), 8u);
    EXPECT_NE(e.ID, a);  // keys are drawn anew at every start
  }

  // An edit and a deletion are stored by the next save.
  {
    // The block ends this hold on the entry before the list is saved and then cleared by Restart.
    DXHold<TBlacklistData> e(BlacklistList->GetKeyObject(back[0].ID));
    ASSERT_TRUE(e);
    e->SetNote("edited");
  }
  ASSERT_TRUE(BlacklistList->RemoveKey(back[2].ID));
  ASSERT_EQ(SaveBlacklist(), "");
  Restart();
  ASSERT_EQ(BlacklistEntries().size(), 2u);
  EXPECT_EQ(BlacklistEntries()[0].Note, "edited");
}

TEST_F(ListStores, AFailingSaveLeavesTheOldRowsAndSaysSo) {
  ASSERT_EQ(LoadBlacklist(), "");
  ASSERT_EQ(LoadEmailLists(), "");
  AddBlacklistEntry("2026-01-01 00:00", "Ann", "", "", "Any", "");
  AddBlacklistEntry("2026-01-01 00:00", "Cy", "", "", "Any", "");
  ASSERT_TRUE(AddEmailList("Friends", "a@b.co\r\nc@d.co\r\n"));
  ASSERT_EQ(SaveBlacklist(), "");
  ASSERT_EQ(SaveEmailLists(), "");
  // These rows of the last good save are what both files must still hold after the refused saves
  // below.
  const RowList blacklist = ReadRows(Db("Blacklist.db"), "SELECT * FROM Blacklist");
  const RowList emails = ReadRows(Db("EMailLists.db"), "SELECT * FROM Emails");

  // The file refuses one row (as a full disk or a damaged page would refuse a write): the deletion
  // before it must not stand either.
  ExecuteSql(Db("Blacklist.db"),
             "CREATE TRIGGER refuse BEFORE INSERT ON Blacklist WHEN NEW.Player = 'Boom' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // RAISE(ABORT) undoes only the refused INSERT and leaves an open transaction open. The rows
  // deleted before it come back only if the save itself rolls the transaction back.
  ExecuteSql(Db("EMailLists.db"),
             "CREATE TRIGGER refuse BEFORE INSERT ON Emails WHEN NEW.Name = 'Boom' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AddBlacklistEntry("2026-01-02 00:00", "Boom", "", "", "Any", "");
  ASSERT_TRUE(AddEmailList("Boom", "x@y.zz"));
  EXPECT_EQ(SaveBlacklist(), "Error updating Blacklist.db");
  EXPECT_EQ(SaveEmailLists(), "Error updating EMailLists.db");
  EXPECT_EQ(ReadRows(Db("Blacklist.db"), "SELECT * FROM Blacklist"), blacklist);
  EXPECT_EQ(ReadRows(Db("EMailLists.db"), "SELECT * FROM Emails"), emails);
  EXPECT_TRUE(log_.HasError("Blacklist.db not updated"));
  EXPECT_TRUE(log_.HasError("EMailLists.db not updated"));

  // A file of another version put in place meanwhile is refused and never written.
  ExecuteSql(Db("Blacklist.db"), "UPDATE Meta SET Value = '6.00' WHERE Name = 'Version'");
  EXPECT_EQ(SaveBlacklist(), "Error updating Blacklist.db");
  EXPECT_EQ(ReadRows(Db("Blacklist.db"), "SELECT * FROM Blacklist"), blacklist);
  // The returned text is the same as for the refused row, so this log line is what shows that the
  // version stopped the save.
  EXPECT_TRUE(log_.HasError("Unexpected Blacklist.db version found: 6.00"));
}

// Two ways to be foreign: Blacklist.db names a version that is not 7.00, and EMailLists.db has a
// Meta table with no Version row, which gives the other message. Each file holds one readable row,
// so a count of 0 proves that rows are not taken from a refused file.
TEST_F(ListStores, FilesOfAnotherVersionLoadNothing) {
  ExecuteSql(Db("Blacklist.db"),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
             "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT);"
             "INSERT INTO Blacklist VALUES ('', 'Ann', '', '', 'Any', '')");
  ExecuteSql(Db("EMailLists.db"),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
             "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT); INSERT INTO Emails VALUES ('L', '[\"a@b.co\"]')");
  EXPECT_EQ(LoadBlacklist(), "Unexpected Blacklist.db version found: 6.00");
  EXPECT_EQ(LoadEmailLists(), "Unknown EMailLists.db format found");
  EXPECT_EQ(BlacklistList->Count(), 0);
  EXPECT_EQ(EmailLists->Count(), 0);
}

TEST_F(ListStores, AFileThatCannotBeMadeIsReported) {
  // Nothing makes the folder "missing", and SQLite creates a database file but not the folder
  // above it.
  GlobalVar->SetDataFolder(dir_.path() + "/missing/");
  EXPECT_EQ(LoadBlacklist(), "Error creating database file: " + dir_.path() + "/missing/Blacklist.db");
  EXPECT_EQ(LoadEmailLists(), "Error creating database file: " + dir_.path() + "/missing/EMailLists.db");
}

TEST_F(ListStores, EmailListsAreJsonArraysOfTheirLines) {
  ASSERT_EQ(LoadEmailLists(), "");
  // The text mixes both kinds of line break and has a quote inside an address. It makes three
  // lines: the break at the end adds no empty fourth one, and the quote is escaped in the JSON.
  ASSERT_TRUE(AddEmailList("Club", "a@b.co\r\nc@d.co\ne\"f@g.co\r\n"));
  // An empty text is a list of no lines, stored as [], and not a list with one empty line.
  ASSERT_TRUE(AddEmailList("Empty", ""));
  EXPECT_FALSE(AddEmailList("CLUB", "x@y.zz"));  // names differ only in case: one list
  ASSERT_EQ(SaveEmailLists(), "");
  EXPECT_EQ(ReadTextPairs(Db("EMailLists.db"), "SELECT Name, List FROM Emails"),
            (std::map<std::string, std::string>{{"Club", "[\"a@b.co\",\"c@d.co\",\"e\\\"f@g.co\"]"}, {"Empty", "[]"}}));

  Restart();
  ASSERT_EQ(EmailLists->Count(), 2);
  // The list was saved as "Club"; after a reload too, it is found without regard to case.
  DXHold<TEMailData> club(EmailLists->GetKeyObject("club"));
  ASSERT_TRUE(club);
  EXPECT_EQ(club->Lines(), (std::vector<std::string>{"a@b.co", "c@d.co", "e\"f@g.co"}));
  EXPECT_EQ(club->EList(), "a@b.co\r\nc@d.co\r\ne\"f@g.co\r\n");
  DXHold<TEMailData> empty(EmailLists->GetKeyObject("Empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Lines().empty());

  club->SetEList("only@one.co");
  ASSERT_EQ(SaveEmailLists(), "");
  EXPECT_EQ(ReadTextPairs(Db("EMailLists.db"), "SELECT Name, List FROM Emails")["Club"], "[\"only@one.co\"]");
}

TEST_F(ListStores, VacuumCompactsBothFiles) {
  ASSERT_EQ(LoadBlacklist(), "");
  ASSERT_EQ(LoadEmailLists(), "");
  EXPECT_EQ(VacuumBlacklist(), "");
  EXPECT_EQ(VacuumEmailLists(), "");
  // The console holds a file while it copies it; a save from that thread still runs.
  LockBlacklist(true);
  AddBlacklistEntry("", "Ann", "", "", "Any", "");
  // This runs on the thread that holds the lock, so holding it must not make the owner's own save
  // wait.
  EXPECT_EQ(SaveBlacklist(), "");
  LockBlacklist(false);
}

TEST(BlacklistMatch, FilledFieldsDecide) {
  struct Row {
    BlacklistEntry entry;
    const char *player, *ip, *pc;
    bool barred;
  };
  auto E = [](const char* player, const char* ip, const char* pc, const char* match) {
    return BlacklistEntry{"00000001", "", player, ip, pc, match, ""};
  };
  const Row rows[] = {
      {E("Bob", "", "", "Any"), "bob", "1.2.3.4", "X", true},  // player without regard to case
      {E("Bob", "", "", "Any"), "Bobby", "1.2.3.4", "X", false},
      {E("", "10.0.*.*", "", "Any"), "", "10.0.7.9", "", true},
      {E("", "10.0.*.*", "", "Any"), "", "10.1.7.9", "", false},
      {E("", "2001:db8:*:*:*:*:*:1", "", "Any"), "", "2001:db8:0:0:0:0:0:1", "", true},
      {E("", "example.com", "", "Any"), "", "93.184.216.34", "", false},  // host names never match
      {E("", "", "PC-1", "Any"), "", "", "PC-1", true},
      {E("", "", "PC-1", "Any"), "", "", "pc-1", false},  // computers exactly
      {E("Bob", "10.0.0.1", "", "All"), "bob", "10.0.0.1", "", true},
      {E("Bob", "10.0.0.1", "", "All"), "bob", "10.0.0.2", "", false},
      {E("Bob", "10.0.0.1", "", "Any"), "ann", "10.0.0.1", "", true},
      {E("Bob", "10.0.0.1", "", "All"), "", "10.0.0.1", "", false},  // the session start: no player yet
      {E("Bob", "", "", "all"), "Bob", "", "", false},               // Match is "Any" or "All", nothing else
      {E("Bob", "", "", ""), "Bob", "", "", false},
      {E("", "", "", "All"), "Bob", "10.0.0.1", "PC-1", false},  // an entry naming nothing bars nobody
      {E("", "", "", "Any"), "Bob", "10.0.0.1", "PC-1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry.Player + "/" + r.entry.IP + "/" + r.entry.PC + "/" + r.entry.Match + " vs " + r.player +
                 "/" + r.ip + "/" + r.pc);
    EXPECT_EQ(BlacklistEntryMatches(r.entry, r.player, r.ip, r.pc), r.barred);
  }
}

TEST(BlacklistMatch, AnyEntryOfTheListBars) {
  BlacklistList->Clear(true);
  EXPECT_FALSE(MatchesBlacklist("Bob", "10.0.0.1", "PC-1"));
  // With no field to compare, "All" could be taken as fulfilled by everybody; such an entry must
  // not bar.
  AddBlacklistEntry("", "", "", "", "All", "");
  EXPECT_FALSE(MatchesBlacklist("Bob", "10.0.0.1", "PC-1"));
  AddBlacklistEntry("", "", "", "PC-9", "Any", "");
  AddBlacklistEntry("", "Bob", "10.0.0.1", "", "All", "");
  EXPECT_TRUE(MatchesBlacklist("BOB", "10.0.0.1", "PC-1"));
  // PC-1 is not the PC-9 of one entry, and the other entry needs its address as well as Bob, so
  // nothing bars.
  EXPECT_FALSE(MatchesBlacklist("BOB", "10.0.0.2", "PC-1"));
  EXPECT_TRUE(MatchesBlacklist("", "10.0.0.2", "PC-9"));
  // This test has no fixture to tidy up, and the global list would carry its entries into later
  // tests.
  BlacklistList->Clear(true);
}

}  // namespace
