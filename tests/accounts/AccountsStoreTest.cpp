// Accounts.db: its layout, the round trip of every column, the files it refuses or repairs, the
// rows it cannot use, and the writer's console operations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "AccountsTestSupport.h"
#include "support/DbFiles.h"

namespace {

using Rows = std::map<std::string, std::string>;

// Describes each column as name, type and, for the key, PK, such as "Name TEXT PK". In the rows of
// table_info, column 1 is the name, 2 the type and 5 the key position; step result 100 means
// another row.
std::vector<std::string> Columns(const std::string& db, const std::string& table) {
  TSQLite3Database conn;
  conn.OpenUnchanged(db);
  auto st = conn.Prepare("PRAGMA table_info(" + table + ")");
  std::vector<std::string> out;
  while (st->Step() == 100) out.push_back(st->ColumnText(1) + " " + st->ColumnText(2) + (st->ColumnInt(5) ? " PK" : ""));
  return out;
}

// Fills every stored field of an account with a value of its own.
void FillEveryField(TAccountData& a) {
  a.SetCreator("admin1");
  a.SetAdminProfile("Tables");
  a.SetTitle("Mr.");
  a.SetLevel("Gold");
  a.SetRealName("Zoë Ångström");
  a.SetPasswordHash("0123ABCD-" + std::string(64, 'E'));
  a.SetGender("Female");
  a.SetLocation("Tōkyō, 東京");
  a.SetLastReset("2026-01-02 03:04");
  a.SetLastReset2("2026-01-03 03:04");
  a.SetPermissions("Chat, Play");
  a.SetTickets("Sat1");
  // The two flags of each pair get opposite values, so a mix-up between the first and the second
  // currency would show.
  a.SetChipsTransfer(false);
  a.SetChipsTransfer2(true);
  a.SetChipsAccept(true);
  a.SetChipsAccept2(false);
  a.SetSuspend("2026-05-06 07:08");
  a.SetChat("2026-05-06 07:09");
  a.SetChatColor1("#FF0000");
  a.SetChatColor2("#00FF00");
  a.SetFirstLogin("2025-01-01 00:00:01");
  a.SetLastLogin("2026-02-02 02:02:02");
  a.SetLogins(42);
  a.SetEmail("zoe@example.org");
  a.SetValCode("VC123");
  a.SetAvatar(17);
  a.SetAvatarFile("zoe.png");
  a.SetCustom1("one\r\ntwo");  // a line break stays inside its column
  a.SetCustom2("c2\tx");
  a.SetCustom3("c3|=;");
  a.SetCustom4("c4");
  a.SetCustom5("c5");
  a.SetNote("A note, with \"quotes\" and 'apostrophes'");
  a.SetERake(TMoney::FromRaw(15));
  a.SetERake2(TMoney::FromUnits(2));
  a.SetPRake(TMoney::FromUnits(3));
  // Raw amounts count ten-thousandths: -40050 is -4.005, which tests both the sign and the
  // decimals.
  a.SetPRake2(TMoney::FromRaw(-40050));
  a.SetTFees(TMoney::FromUnits(5));
  a.SetTFees2(TMoney::FromUnits(6));
}

TEST_F(AccountsStore, TheFourTablesHaveTheirColumnsInOrder) {
  EXPECT_EQ(Columns(DbPath(), "Meta"), (std::vector<std::string>{"Name TEXT PK", "Value TEXT"}));
  EXPECT_EQ(Columns(DbPath(), "Admin"), (std::vector<std::string>{"Name TEXT PK", "Value TEXT"}));
  EXPECT_EQ(Columns(DbPath(), "House"), (std::vector<std::string>{"Name TEXT PK", "Value TEXT"}));
  std::vector<std::string> players;
  // Only column 0, the player's name, is the key. The expected list comes from the same column
  // table the program uses, so the fixed 42 below is what catches a column added or lost there.
  for (int i = 0; i < kPlayersColumnCount; ++i) players.push_back(std::string(kPlayersColumns[i]) + " TEXT" + (i ? "" : " PK"));
  EXPECT_EQ(Columns(DbPath(), "Players"), players);
  EXPECT_EQ(players.size(), 42u);
  EXPECT_EQ(AccountList->Count(), 0);
  struct stat st {};
  ASSERT_EQ(stat(DbPath().c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Takes the row values of the accounts before a restart and compares them with what the reload
// yields, then reads some columns straight from the file to check their stored text.
TEST_F(AccountsStore, EveryColumnRoundTripsThroughTheFileWithNonAsciiNames) {
  TAccountData* a = AddAccount("Zoë");
  FillEveryField(*a);
  a->IncBalance(TMoney::FromRaw(10000055), "T");  // 1,000.0055
  a->SetBalance2(TMoney::FromUnits(-3), "T");
  a->SaveAccount();
  TAccountData* b = AddAccount("Борис");
  // A name no check would let through still cannot shift a column or split a row.
  AddAccount("odd\tname\r\nEvent=x")->IncBalance(TMoney::FromUnits(1), "odd\rsource");
  const std::vector<std::string> before = a->RowValues();
  const std::vector<std::string> beforeB = b->RowValues();
  Restart();
  EXPECT_EQ(AccountList->Count(), 3);
  DXHold<TAccountData> odd(AccountList->GetKeyObject("odd\tname\r\nEvent=x"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->Balance(), TMoney::FromUnits(1));
  // Found under another case than it was stored in; the lookup must fold letters outside ASCII as
  // well, here Ë and, further down, Cyrillic.
  DXHold<TAccountData> again(AccountList->GetKeyObject("ZOË"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->RowValues(), before);
  EXPECT_EQ(again->Custom1(), "one\r\ntwo");
  EXPECT_EQ(again->Balance(), TMoney::FromRaw(10000055));
  EXPECT_FALSE(again->Modified());
  EXPECT_EQ(again->HasPermission("Play"), true);
  EXPECT_EQ(again->HasTicket("Sat1"), 1);
  DXHold<TAccountData> boris(AccountList->GetKeyObject("борис"));
  ASSERT_TRUE(boris);
  EXPECT_EQ(boris->RowValues(), beforeB);
  EXPECT_EQ(boris->Chat(), "0000-00-00 00:00");
  EXPECT_TRUE(boris->ChipsAccept2());
  // The house's player sums are built from the loaded balances.
  EXPECT_EQ(HouseAccounts->PlayerBalance(), TMoney::FromRaw(10000055) + TMoney::FromUnits(1));
  // Only Zoë has a second balance, and it is negative, so the sum must be able to go below zero.
  EXPECT_EQ(HouseAccounts->PlayerBalance2(), TMoney::FromUnits(-3));

  Rows stored = StoredPairs(DbPath(), "SELECT Player, Custom3 FROM Players");
  EXPECT_EQ(stored["Zoë"], "c3|=;");
  // Joining the columns in SQL shows the stored text itself: flags as Yes or No, and money without
  // padding, so 1000.0055 and plain 0.
  Rows booleans = StoredPairs(DbPath(), "SELECT Player, ChipsTransfer || '/' || Logins || '/' || Balance FROM Players");
  EXPECT_EQ(booleans["Zoë"], "No/42/1000.0055");
  EXPECT_EQ(booleans["Борис"], "Yes/0/0");
}

TEST_F(AccountsStore, SaveAccountsQueuesModifiedAccountsOrAll) {
  TAccountData* a = AddAccount("Ann");
  TAccountData* b = AddAccount("Bob");
  // The records of the two new accounts must be written first, or they would be counted in the
  // differences below.
  WaitWritten();
  a->SetNote("changed");
  EXPECT_TRUE(a->Modified());
  EXPECT_FALSE(b->Modified());
  const uint64_t written = AccountsManager->RecordsWritten();
  AccountsManager->SaveAccounts(false);
  WaitWritten();
  EXPECT_EQ(AccountsManager->RecordsWritten() - written, 1u);
  EXPECT_FALSE(a->Modified());
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Note FROM Players")["Ann"], "changed");
  AccountsManager->SaveAccounts(true);
  WaitWritten();
  // The counter still starts from the same base: one record for Ann's change plus two for the full
  // save makes 3.
  EXPECT_EQ(AccountsManager->RecordsWritten() - written, 3u);
}

// The order of queued records must survive the writer: if the update were applied after the
// delete, Ann's row would come back. Bob's row shows that the delete touches no one else.
TEST_F(AccountsStore, AnUpdateThenADeleteOfOnePlayerEndsDeletedAndTheRowsBeforeStay) {
  TAccountData* a = AddAccount("Ann");
  AddAccount("Bob");
  AccountsManager->LockDatabase(true);  // hold the writer so that both land in one pass
  a->SetNote("x");
  a->SaveAccount();
  TMoney bal, bal2;
  a->DeleteRecord(bal, bal2);
  AccountsManager->LockDatabase(false);
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Note FROM Players"), (Rows{{"Bob", ""}}));
}

TEST_F(AccountsStore, LockDatabaseHoldsWritesBackWhileRecordsKeepBeingQueued) {
  AccountsManager->LockDatabase(true);
  AddAccount("Ann");
  // The wait gives the writer time to break the rule; without it the empty table below would prove
  // little.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several writer passes
  EXPECT_TRUE(AccountsManager->QueueReady());
  EXPECT_TRUE(StoredPairs(DbPath(), "SELECT Player, Note FROM Players").empty());
  AccountsManager->LockDatabase(false);
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Note FROM Players").size(), 1u);
  // An empty string means that the vacuum succeeded; a failure returns its message instead.
  EXPECT_EQ(AccountsManager->Vacuum(), "");
}

// Each bad column falls back to its own default while the rest of the row still loads, so one
// damaged value does not cost a player his account.
TEST_F(AccountsStore, RowsWithGarbageLoadWithTypedDefaultsAndAWarning) {
  UnloadAccounts();
  ExecuteSql(DbPath(),
             "INSERT INTO Players (Player, Balance, Balance2, ChipsAccept, ChipsTransfer2, Logins, Avatar, ERake, "
             "Permissions, Note) VALUES ('Gary', 'ten', '5.5', 'maybe', 'no', '12abc', '99999999999', '1e5', "
             "'b,a,a', NULL);"
             "INSERT INTO Players (Player, Balance) VALUES ('', '100');"
             "INSERT INTO Players (Player, Balance) VALUES ('Hank', ' 7.25 ');");
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  DXHold<TAccountData> gary(AccountList->GetKeyObject("Gary"));
  ASSERT_TRUE(gary);
  EXPECT_EQ(gary->Balance(), TMoney());
  // 5.5 units times 10000 gives 55000 raw.
  EXPECT_EQ(gary->Balance2(), TMoney::FromRaw(55000));
  EXPECT_TRUE(gary->ChipsAccept()) << "the constructor's default";
  EXPECT_FALSE(gary->ChipsTransfer2());
  EXPECT_EQ(gary->Logins(), 0);
  EXPECT_EQ(gary->Avatar(), 0);
  EXPECT_EQ(gary->ERake(), TMoney());
  // The stored list "b,a,a" comes back sorted, without its duplicate and with a space after the
  // comma.
  EXPECT_EQ(gary->Permissions(), "a, b");
  EXPECT_EQ(gary->Note(), "");
  for (const char* warning : {"Accounts.db: player Gary: Balance \"ten\" is not valid; loaded as 0",
                              "Accounts.db: player Gary: ChipsAccept \"maybe\" is not valid; loaded as Yes",
                              "Accounts.db: player Gary: Logins \"12abc\" is not valid; loaded as 0",
                              "Accounts.db: player Gary: Avatar \"99999999999\" is not valid; loaded as 0",
                              "Accounts.db: player Gary: ERake \"1e5\" is not valid; loaded as 0",
                              "Accounts.db: a Players row without a player name was not loaded"})
    EXPECT_TRUE(log_.HasError(warning)) << warning;
  EXPECT_EQ(AccountList->Count(), 2);
  DXHold<TAccountData> hank(AccountList->GetKeyObject("hank"));
  ASSERT_TRUE(hank);
  // The blanks around 7.25 are ignored, which gives 72500 raw.
  EXPECT_EQ(hank->Balance(), TMoney::FromRaw(72500));
  EXPECT_EQ(HouseAccounts->PlayerBalance(), TMoney::FromRaw(72500)) << "the unloaded row adds nothing";
}

TEST_F(AccountsStore, AnExtraColumnIsKeptUntilTheRowIsReplacedAndCaseTwinsLoadOnce) {
  AddAccount("Ann")->IncBalance(TMoney::FromUnits(5), "T");
  UnloadAccounts();
  // SQLite compares text keys by their bytes unless told otherwise, so 'ANN' fits beside 'Ann' in
  // the table, although the account list treats them as one name.
  ExecuteSql(DbPath(), "ALTER TABLE Players ADD COLUMN Extra TEXT; UPDATE Players SET Extra = 'keep';"
                       "INSERT INTO Players (Player, Balance) VALUES ('ANN', '1000');");
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_EQ(AccountList->Count(), 1);
  EXPECT_TRUE(log_.HasError("Accounts.db: player ANN was not loaded"));
  EXPECT_EQ(HouseAccounts->PlayerBalance(), TMoney::FromUnits(5)) << "the twin's balance is not counted";
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Extra FROM Players")["Ann"], "keep");
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players")["ANN"], "1000") << "left untouched";
  DXHold<TAccountData> ann(AccountList->GetKeyObject("Ann"));
  // Ann is saved without any change, which still writes her row. The row is replaced as a whole,
  // so the column unknown to the program loses its value.
  ann->SaveAccount();
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Extra FROM Players")["Ann"], "");
}

// Dropping two columns imitates a table from before they existed. The load must add them, and a
// later write must find them.
TEST_F(AccountsStore, AnOlderPlayersTableGainsTheColumnsItLacks) {
  AddAccount("Ann");
  UnloadAccounts();
  ExecuteSql(DbPath(), "ALTER TABLE Players DROP COLUMN TFees2; ALTER TABLE Players DROP COLUMN Custom5;");
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_TRUE(log_.HasError("Accounts.db: column Custom5 added to Players"));
  DXHold<TAccountData> ann(AccountList->GetKeyObject("Ann"));
  ASSERT_TRUE(ann);
  // A changed balance makes the writer store Ann's row again, which would fail if a column were
  // still missing.
  ann->IncBalance2(TMoney::FromUnits(1), "T");
  WaitWritten();
  EXPECT_FALSE(AccountsManager->WriterFailed());
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, TFees2 FROM Players")["Ann"], "0");
}

// Loads 60000 rows and checks that the result does not depend on how the rows were divided: the
// count, the sum, the warnings and the choice between case twins must be those of a plain pass
// from first row to last.
TEST_F(AccountsStore, ALargeTableLoadsAsASingleReaderWouldLoadIt) {
  // Large enough to be read by several threads, each over a range of rows.
  UnloadAccounts();
  constexpr int kRows = 60000;
  TMoney expected;
  {
    TSQLite3Database db;
    db.Open(DbPath());
    // One transaction around the inserts spares a separate commit for each of the 60000 rows.
    db.BeginTransaction();
    auto insert = db.Prepare("INSERT INTO Players (Player, Balance, Note) VALUES(?, ?, ?)");
    for (int i = 0; i < kRows; ++i) {
      // The twins take the first and the last row, as far apart as possible, so different readers
      // are likely to meet them. The rows between are named P1 to P59998.
      const std::string name = i == 0 ? "Zed" : i == kRows - 1 ? "ZED" : "P" + std::to_string(i);
      const std::string balance = i == kRows / 2 ? "junk" : std::to_string(i % 100) + ".25";
      insert->BindText(1, name);
      insert->BindText(2, balance);
      insert->BindText(3, "row " + std::to_string(i));
      ASSERT_EQ(insert->StepAndReset(), 101);
      // The junk balance in row 30000 loads as 0 and the twin in the last row is not loaded, so
      // neither adds to the expected sum.
      if (i != kRows / 2 && i != kRows - 1) expected += TMoney::FromRaw((i % 100) * 10000 + 2500);
    }
    insert.reset();
    db.Commit();
  }
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  // Only the twin is missing; the row with the junk balance still counts as an account.
  EXPECT_EQ(AccountList->Count(), kRows - 1);
  DXHold<TAccountData> zed(AccountList->GetKeyObject("zed"));
  ASSERT_TRUE(zed);
  EXPECT_EQ(zed->Note(), "row 0") << "the first of two case twins in row order";
  DXHold<TAccountData> last(AccountList->GetKeyObject("P59998"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Note(), "row 59998");
  // Row 59998 has the balance 98.25, because 59998 % 100 is 98; that is 982500 raw.
  EXPECT_EQ(last->Balance(), TMoney::FromRaw(982500));
  EXPECT_EQ(HouseAccounts->PlayerBalance(), expected);
  EXPECT_TRUE(log_.HasError("Accounts.db: player P30000: Balance \"junk\" is not valid; loaded as 0"));
  EXPECT_TRUE(log_.HasError("Accounts.db: player ZED was not loaded"));
}

// A version that can be read but is not the expected one is named in the error, whereas an empty
// or absent Version entry counts as an unknown format. In each case the load returns false and the
// file must keep its bytes.
TEST(AccountsStoreFiles, FilesOfAnotherVersionOrNoneAreRefusedAndLeftAsTheyAre) {
  struct Case {
    const char* Meta;
    const char* Error;
  } cases[] = {
      {"INSERT INTO Meta VALUES('Version', '6.00')", "Unexpected Accounts.db version found: 6.00"},
      {"INSERT INTO Meta VALUES('Version', '')", "Unknown Accounts.db format found"},
      {"INSERT INTO Meta VALUES('Other', '7.00')", "Unknown Accounts.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Meta);
    TempDir dir;
    CapturedLog log;
    GlobalVar->SetDataFolder(dir.path() + "/");
    const std::string db = dir.Path("Accounts.db");
    ExecuteSql(db, std::string("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);") + c.Meta + ";" +
                       "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT);"
                       "INSERT INTO House VALUES('RingAccount', '5');");
    const std::string bytes = ReadFileBytes(db);
    EXPECT_FALSE(AccountsManager->LoadAccounts());
    EXPECT_TRUE(log.HasError(c.Error));
    EXPECT_FALSE(AccountsManager->DBReady());
    EXPECT_EQ(AccountsStartError(), std::string("Accounts are not loaded (") + c.Error +
                                        "); the game server does not start without them");
    EXPECT_EQ(AccountsManager->Vacuum(), "Accounts.db not open");
    // Nothing is queued or written to a file the store does not know.
    HouseAccounts->IncRingBalance(TMoney::FromUnits(1), "T");
    // Both house changes above would normally queue a record, but with no database loaded the
    // queue must stay empty and the log must say why.
    HouseAccounts->NextHandNumber();
    EXPECT_FALSE(AccountsManager->QueueReady());
    EXPECT_TRUE(log.HasError("Accounts.db is not loaded"));
    TAccountData a("Ann");
    a.SetNote("x");
    a.SaveAccount();
    // The account stays marked as modified, since its change was not handed to the writer.
    EXPECT_TRUE(a.Modified());
    AccountsManager->SaveAccounts(true);
    UnloadAccounts();
    // Compared after the unload, so a late write at closing time would be noticed as well.
    EXPECT_EQ(ReadFileBytes(db), bytes);
    EXPECT_FALSE(PathExists(db + "-wal"));
  }
}

// Content that SQLite cannot read raises an exception, unlike a wrong version, where the load
// returns false. Afterwards the store must still count as not loaded, with a start error and no
// accounts.
TEST(AccountsStoreFiles, ACorruptFileRaisesAndLeavesNothingLoaded) {
  TempDir dir;
  CapturedLog log;
  GlobalVar->SetDataFolder(dir.path() + "/");
  WriteFileBytes(dir.Path("Accounts.db"), std::string(8192, 'x'));
  EXPECT_THROW(AccountsManager->LoadAccounts(), ESQLite3Error);
  EXPECT_FALSE(AccountsManager->DBReady());
  EXPECT_FALSE(AccountsStartError().empty());
  EXPECT_EQ(AccountList->Count(), 0);
  UnloadAccounts();
}

// With a recovery file present, a missing database means that accounts existed. A new empty file
// would hide that loss, so the load refuses, creates nothing and leaves the recovery file in
// place.
TEST(AccountsStoreFiles, AMissingFileWithARecoveryFileWaitingIsNotCreatedAfresh) {
  TempDir dir;
  CapturedLog log;
  GlobalVar->SetDataFolder(dir.path() + "/");
  WriteFileBytes(dir.Path("Accounts.db-recovery"), "Cardhall accounts recovery 1\n");
  EXPECT_FALSE(AccountsManager->LoadAccounts());
  EXPECT_TRUE(log.HasError("Accounts.db is missing while Accounts.db-recovery holds changes"));
  EXPECT_FALSE(PathExists(dir.Path("Accounts.db")));
  EXPECT_TRUE(PathExists(dir.Path("Accounts.db-recovery")));
  UnloadAccounts();
}

// Checks the answers given while no load has taken place. The tests above end with UnloadAccounts,
// so this also holds when they ran earlier in the same process.
TEST(AccountsStoreFiles, VacuumBeforeTheLoadAndTheLoadedCheck) {
  CapturedLog log;
  EXPECT_EQ(AccountsManager->Vacuum(), "Accounts.db not open");
  EXPECT_FALSE(AccountsLoaded());
  EXPECT_EQ(AccountsStartError(),
            "Accounts are not loaded (Accounts.db has not been loaded); the game server does not start without them");
}

}  // namespace
