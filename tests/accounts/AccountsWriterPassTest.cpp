// The accounts writer's passes: which records a pass may leave out (only updates that a later
// record of the same row in the same pass replaces or deletes), and that whatever passes the
// writer cuts, Accounts.db ends up holding exactly what applying every record in order gives.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "AccountsTestSupport.h"
#include "accounts/AccountsBatch.h"
#include "accounts/AccountsCoalescer.h"
#include "accounts/RecoveryFile.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/DbFiles.h"
#include "support/Waits.h"

namespace {

using Kind = AccountsRecordKind;

AccountsRecord Rec(Kind kind, std::string key) {
  AccountsRecord r{kind, {std::move(key)}};
  r.Values.resize(AccountsRecordValueCount(kind), "v");
  return r;
}

std::vector<bool> Marks(const std::vector<AccountsRecord>& records) {
  AccountsCoalescer coalescer;
  std::vector<bool> skip;
  coalescer.Mark(records, skip);
  return skip;
}

// Applies every record in order to a file of the same tables, leaving nothing out.
void ApplyEveryRecord(const std::string& path, const std::vector<AccountsRecord>& records) {
  TSQLite3Database db;
  db.Open(path);
  db.Execute("CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)");
  std::string players = "CREATE TABLE Players (";
  for (int i = 0; i < kPlayersColumnCount; ++i) players += std::string(i ? ", " : "") + kPlayersColumns[i] + (i ? " TEXT" : " TEXT PRIMARY KEY");
  db.Execute(players + ")");
  db.Execute("CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)");
  for (const char* row : kHouseRows) db.Execute(std::string("INSERT INTO House VALUES('") + row + "', '0')");
  std::unique_ptr<TSQLite3Statement> statements[5];
  for (int k = 0; k < 5; ++k) statements[k] = db.Prepare(AccountsRecordStatement(static_cast<Kind>(k)));
  db.BeginTransaction();
  for (const AccountsRecord& r : records) {
    TSQLite3Statement& st = *statements[static_cast<int>(r.Kind)];
    for (size_t v = 0; v < r.Values.size(); ++v) st.BindText(static_cast<int>(v) + 1, r.Values[v]);
    ASSERT_EQ(st.StepAndReset(), 101);
  }
  db.Commit();
}

// Every row of the table, each value quoted (a NULL apart from an empty text), by key.
std::vector<std::vector<std::string>> Table(const std::string& path, const std::string& table, const char* key) {
  std::vector<std::string> columns;
  if (table == "Players")
    columns.assign(kPlayersColumns, kPlayersColumns + kPlayersColumnCount);
  else
    columns = {"Name", "Value"};
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", quote(" : "quote(") + columns[i] + ")";
  return ReadRows(path, sql + " FROM " + table + " ORDER BY " + key);
}

TEST(AccountsCoalescer, OnlyUpdatesThatALaterRecordOfTheSameRowReplacesAreLeftOut) {
  struct Case {
    const char* what;
    std::vector<AccountsRecord> records;
    std::vector<bool> skip;
  };
  const Case cases[] = {
      {"the last of three updates counts",
       {Rec(Kind::PlayerUpdate, "Ann"), Rec(Kind::PlayerUpdate, "Ann"), Rec(Kind::PlayerUpdate, "Ann")},
       {true, true, false}},
      {"a deletion always runs, an update after it too",
       {Rec(Kind::PlayerUpdate, "Ann"), Rec(Kind::PlayerDelete, "Ann"), Rec(Kind::PlayerUpdate, "Ann"),
        Rec(Kind::PlayerDelete, "Ann")},
       {true, false, true, false}},
      {"two deletions both run", {Rec(Kind::AdminDelete, "P"), Rec(Kind::AdminDelete, "P")}, {false, false}},
      {"keys compare with their case",
       {Rec(Kind::PlayerUpdate, "Ann"), Rec(Kind::PlayerUpdate, "ANN"), Rec(Kind::PlayerUpdate, "ann ")},
       {false, false, false}},
      {"the same key in three tables is three rows",
       {Rec(Kind::PlayerUpdate, "X"), Rec(Kind::AdminUpdate, "X"), Rec(Kind::HouseUpdate, "X"),
        Rec(Kind::PlayerDelete, "X")},
       {true, false, false, false}},
      {"a profile's deletion makes its update needless, not the player's",
       {Rec(Kind::AdminUpdate, "Tables"), Rec(Kind::PlayerUpdate, "Tables"), Rec(Kind::AdminDelete, "Tables")},
       {true, false, false}},
      {"house rows interleaved",
       {Rec(Kind::HouseUpdate, "RingAccount"), Rec(Kind::HouseUpdate, "LastHandNumber"),
        Rec(Kind::HouseUpdate, "RingAccount"), Rec(Kind::HouseUpdate, "CrashStakes:t1"),
        Rec(Kind::HouseUpdate, "LastHandNumber")},
       {true, true, false, false, false}},
      {"a record without values neither skips nor is skipped",
       {Rec(Kind::HouseUpdate, "RingAccount"), AccountsRecord{Kind::HouseUpdate, {}}, AccountsRecord{Kind::HouseUpdate, {}}},
       {false, false, false}},
      {"an empty key is a row like any other", {Rec(Kind::PlayerUpdate, ""), Rec(Kind::PlayerUpdate, "")}, {true, false}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Marks(c.records), c.skip) << c.what;
}

// The flags of a pass, worked out the plain way: from the end, a set of the rows seen.
std::vector<bool> PlainMarks(const std::vector<AccountsRecord>& records) {
  std::vector<bool> skip(records.size(), false);
  std::set<std::pair<int, std::string>> seen;
  for (size_t i = records.size(); i-- > 0;) {
    const AccountsRecord& r = records[i];
    if (r.Values.empty()) continue;
    const int table = r.Kind == Kind::PlayerUpdate || r.Kind == Kind::PlayerDelete ? 0
                      : r.Kind == Kind::HouseUpdate                               ? 2
                                                                                  : 1;
    const bool update = r.Kind == Kind::PlayerUpdate || r.Kind == Kind::AdminUpdate || r.Kind == Kind::HouseUpdate;
    if (!seen.insert({table, r.Values[0]}).second && update) skip[i] = true;
  }
  return skip;
}

TEST(AccountsCoalescer, LargePassesOfManyRowsAgreeWithThePlainWay) {
  std::mt19937 rng(25);
  AccountsCoalescer coalescer;  // one, kept between passes as the writer keeps it
  for (const size_t size : {1u, 7u, 100u, 5000u, 40000u}) {
    for (const int keys : {1, 3, 50, 20000}) {
      std::vector<AccountsRecord> records;
      for (size_t i = 0; i < size; ++i) {
        const Kind kind = static_cast<Kind>(rng() % 5);
        const int k = static_cast<int>(rng() % static_cast<unsigned>(keys));
        // Short keys and keys past the length of a string's own buffer.
        records.push_back(Rec(kind, (k % 2 ? "player" : "a much longer player name ") + std::to_string(k)));
      }
      std::vector<bool> skip;
      coalescer.Mark(records, skip);
      EXPECT_EQ(skip, PlainMarks(records)) << size << " records, " << keys << " keys";
    }
  }
}

// ---- through the writer

// A random record of a few rows of each table, with values of every length and line breaks.
AccountsRecord RandomRecord(std::mt19937& rng, int serial) {
  static const char* const players[] = {"Ann", "ANN", "Bob", "Zo\xC3\xAB", "a player with a long name"};
  static const char* const profiles[] = {"Tables", "Pro"};
  static const char* const houseRows[] = {"RingAccount", "MasterAccount", "LastHandNumber", "CrashStakes:table one"};
  const unsigned roll = rng() % 20;
  auto value = [&](int column) {
    switch (rng() % 4) {
      case 0: return std::string();
      case 1: return std::to_string(serial);
      case 2: return "value " + std::to_string(serial) + " of column " + std::to_string(column) + "\r\nline two";
      default: return std::string(static_cast<size_t>(rng() % 300), static_cast<char>('a' + serial % 26));
    }
  };
  AccountsRecord r;
  if (roll < 8) {
    r.Kind = Kind::PlayerUpdate;
    r.Values.push_back(players[rng() % 5]);
    for (int c = 1; c < kPlayersColumnCount; ++c) r.Values.push_back(value(c));
  } else if (roll < 9) {
    r = AccountsRecord{Kind::PlayerDelete, {players[rng() % 5]}};
  } else if (roll < 11) {
    r = AccountsRecord{Kind::AdminUpdate, {profiles[rng() % 2], value(1)}};
  } else if (roll < 12) {
    r = AccountsRecord{Kind::AdminDelete, {profiles[rng() % 2]}};
  } else {
    r = AccountsRecord{Kind::HouseUpdate, {houseRows[rng() % 4], value(1)}};
  }
  return r;
}

TEST_F(AccountsStore, WhateverPassesTheWriterCutsTheFileHoldsWhatEveryRecordInOrderGives) {
  std::mt19937 rng(7);
  std::vector<AccountsRecord> all;  // in the order they were queued
  int serial = 0;
  for (int chunk = 0; chunk < 120; ++chunk) {
    const unsigned how = rng() % 3;
    const int count = 1 + static_cast<int>(rng() % 25);
    if (how == 0) {
      for (int i = 0; i < count; ++i) {
        all.push_back(RandomRecord(rng, ++serial));
        AccountsManager->QueueAdd(all.back());
      }
    } else if (how == 1) {
      std::vector<AccountsRecord> group;
      for (int i = 0; i < count; ++i) group.push_back(RandomRecord(rng, ++serial));
      all.insert(all.end(), group.begin(), group.end());
      AccountsManager->QueueGroup(std::move(group));
    } else {
      AccountsBatch batch;
      for (int i = 0; i < count; ++i) {
        all.push_back(RandomRecord(rng, ++serial));
        AccountsManager->QueueAdd(all.back());
      }
    }
    // Passes of every size: some records wait for the interval, some are taken at once.
    switch (rng() % 4) {
      case 0: AccountsManager->WakeWriter(); break;
      case 1: std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30)); break;
      default: break;
    }
  }
  WaitWritten();
  EXPECT_LT(AccountsManager->RecordsWritten(), all.size()) << "updates of rows already queued took their places";
  EXPECT_GT(AccountsManager->RecordsWritten(), 0u);

  const std::string reference = Folder() + "reference.db";
  ApplyEveryRecord(reference, all);
  EXPECT_EQ(Table(DbPath(), "Players", "Player"), Table(reference, "Players", "Player"));
  EXPECT_EQ(Table(DbPath(), "Admin", "Name"), Table(reference, "Admin", "Name"));
  EXPECT_EQ(Table(DbPath(), "House", "Name"), Table(reference, "House", "Name"));
  EXPECT_GT(Table(DbPath(), "Players", "Player").size(), 1u);
  EXPECT_EQ(IntegrityCheck(DbPath()), "ok");
}

TEST_F(AccountsStore, ABacklogOfMoreThanOnePassIsWrittenWholeAndInOrder) {
  // Held while the records pile up: the writer can take none of them. Every group adds a row of its
  // own, so the queue outgrows one pass; the rows of every group take the place of their queued
  // updates only until then.
  AccountsManager->LockDatabase(true);
  const size_t groups = TAccountsManager::kMaxPassRecords + 5000;
  std::vector<AccountsRecord> group;
  for (size_t g = 1; g <= groups; ++g) {
    const std::string n = std::to_string(g);
    group.push_back(AccountsRecord{Kind::HouseUpdate, {"RingAccount", n}});
    group.push_back(AccountsRecord{Kind::HouseUpdate, {"CrashStakes:t" + n, n}});
    group.push_back(AccountsRecord{Kind::HouseUpdate, {"MasterAccount", "-" + n}});
    AccountsManager->QueueGroupFrom(group);
    group.clear();
  }
  EXPECT_GT(AccountsManager->QueueCount(), TAccountsManager::kMaxPassRecords);
  AccountsManager->LockDatabase(false);
  WaitWritten();
  EXPECT_EQ(AccountsManager->QueueCount(), 0u);
  const auto house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house.size(), 12 + groups);
  EXPECT_EQ(house.at("RingAccount"), std::to_string(groups));
  EXPECT_EQ(house.at("MasterAccount"), "-" + std::to_string(groups));
  for (size_t g = 1; g <= groups; g += 997) EXPECT_EQ(house.at("CrashStakes:t" + std::to_string(g)), std::to_string(g));
}

TEST_F(AccountsStore, GroupsJoinedByAMergedUpdateReachTheRecoveryFileAsOneGroup) {
  // The writer's next pass waits for the file's lock and then fails, while the groups below are
  // queued behind it.
  TSQLite3Database other;
  HoldWriterOnLockedFile(other);
  AccountsRecord ann = Rec(Kind::PlayerUpdate, "Ann");
  ann.Values[9] = ann.Values[10] = "0";  // the balances
  AccountsManager->QueueGroup({ann, AccountsRecord{Kind::HouseUpdate, {"RingAccount", "1"}}});
  AccountsManager->QueueGroup({AccountsRecord{Kind::HouseUpdate, {"MasterAccount", "2"}}});
  // Its Ring row takes the place of the first group's: the three groups are one from now on.
  AccountsManager->QueueGroup({AccountsRecord{Kind::HouseUpdate, {"RingAccount", "3"}},
                               AccountsRecord{Kind::HouseUpdate, {"EntryFeeAccount", "3"}}});
  EXPECT_EQ(AccountsManager->QueueCount(), 5u);
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));  // into the recovery file
  EXPECT_TRUE(AccountsManager->WriterFailed());
  other.Execute("ROLLBACK");
  other.Close();

  const RecoveryFile::Contents saved = RecoveryFile(Folder() + RecoveryFile::kFileName).Read();
  ASSERT_EQ(saved.Records.size(), 5u);
  EXPECT_EQ(saved.Groups, 2u);
  std::vector<std::string> rows;
  for (const AccountsRecord& r : saved.Records) rows.push_back(r.Values[0] + (r.EndsGroup ? " |" : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"TourneyAccount |", "Ann", "RingAccount", "MasterAccount", "EntryFeeAccount |"}));
  EXPECT_EQ(saved.Records[2].Values[1], "3");

  Restart();
  const auto house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house.at("TourneyAccount"), "1");
  EXPECT_EQ(house.at("RingAccount"), "3");
  EXPECT_EQ(house.at("MasterAccount"), "2");
  EXPECT_EQ(house.at("EntryFeeAccount"), "3");
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players").count("Ann"), 1u);
}

TEST_F(AccountsStore, AmountsOfAGroupForOneHouseRowAddUpOnlyUpToAValueSetBetweenThem) {
  // What the queue made of the groups reaches the recovery file as it is.
  TSQLite3Database other;
  HoldWriterOnLockedFile(other);
  auto add = [](const char* row, const char* amount) { return AccountsRecord{Kind::HouseAdd, {row, amount}}; };
  // Ring: 5 and 2 add up; the value set after them stays between them and the 3 (103, not 100);
  // the Master amounts add up across the Ring records.
  AccountsManager->QueueGroup({add("RingAccount", "5"), add("MasterAccount", "-5"), add("RingAccount", "2"),
                               AccountsRecord{Kind::HouseUpdate, {"RingAccount", "100"}}, add("RingAccount", "3"),
                               add("MasterAccount", "-1")});
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));  // into the recovery file
  EXPECT_TRUE(AccountsManager->WriterFailed());
  other.Execute("ROLLBACK");
  other.Close();

  const RecoveryFile::Contents saved = RecoveryFile(Folder() + RecoveryFile::kFileName).Read();
  std::vector<std::string> rows;
  for (const AccountsRecord& r : saved.Records)
    rows.push_back((r.Kind == Kind::HouseAdd ? "+" : "=") + r.Values[0] + " " + r.Values[1] + (r.EndsGroup ? " |" : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"=TourneyAccount 1 |", "+RingAccount 7", "+MasterAccount -6",
                                            "=RingAccount 100", "+RingAccount 3 |"}));
  Restart();
  const auto house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house.at("RingAccount"), "103");
  EXPECT_EQ(house.at("MasterAccount"), "-6");
}

TEST_F(AccountsStore, RowsRefilledFromTheValuesTheQueueGaveBackHoldOnlyTheirOwnAccount) {
  // Held, the writer takes nothing: every row after an account's first takes the place of its queued
  // one, and the values it replaced are refilled by this thread's next rows, of either account, long
  // texts over short ones and back. The file must hold each account exactly as it is.
  TAccountData* ann = AddAccount("Ann");
  TAccountData* bo = AddAccount("Bo");
  ASSERT_TRUE(ann && bo);
  ann->SetRealName(std::string(70, 'r'));
  ann->SetEmail("ann.with.a.long.address@example.invalid");
  ann->SetNote(std::string(120, 'n'));
  // Amounts with a fraction of a cent and numbers of every sign, which the refilled rows of the
  // other account (all defaults) must not keep.
  ann->SetERake(TMoney::FromRaw(15));
  ann->SetPRake2(TMoney::FromRaw(-40050));
  ann->SetAvatar(-7);
  ann->SetLogins(123456);
  ann->SetChipsAccept(false);
  const TMoney unit = TMoney::FromUnits(1);
  ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(1000), "start"));
  ASSERT_TRUE(bo->IncBalanceFor(true, TMoney::FromUnits(1000), "start"));
  // The rows are what this looks at: the transactions, queued beside them and never in their
  // places, are left out.
  SysVars::DBTransLog->SetbValue(false);
  struct TransactionsBack {
    ~TransactionsBack() { SysVars::DBTransLog->SetbValue(true); }
  } back;
  AccountsManager->LockDatabase(true);
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    TAccountData* a = rng() % 2 ? ann : bo;
    const std::string text = rng() % 3 == 0 ? std::string() : std::string(1 + rng() % 60, static_cast<char>('a' + round % 26));
    switch (rng() % 4) {
      case 0: {
        AccountsBatch batch;
        std::string player;
        const TMoney taken =
            a->DecBalanceForWanted(true, [&](TMoney balance) { return balance >= unit ? unit : TMoney(); }, negSkip,
                                   "rebuy", player);
        if (taken > TMoney()) HouseAccounts->IncBalance(THouseAccount::Ring, true, taken, player + " rebuy");
        break;
      }
      case 1:
        a->IncBalanceFor(true, unit, "win");
        break;
      case 2:
        a->SetTitle(text);
        a->SaveAccount();
        break;
      default:
        a->SetLocation(text);
        a->SaveAccount();
        break;
    }
  }
  EXPECT_LE(AccountsManager->QueueCount(), 8u) << "the later rows took their queued places";
  AccountsManager->LockDatabase(false);
  WaitWritten();
  std::string columns;
  for (int i = 0; i < kPlayersColumnCount; ++i) columns += std::string(i ? ", " : "") + kPlayersColumns[i];
  for (TAccountData* a : {ann, bo}) {
    const auto rows = ReadRows(DbPath(), "SELECT " + columns + " FROM Players WHERE Player = '" + a->Player() + "'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], a->RowValues()) << a->Player();
  }
  const std::string picked = "SELECT Player, ERake, PRake2, Avatar, Logins, ChipsAccept FROM Players ORDER BY Player";
  EXPECT_EQ(ReadRows(DbPath(), picked), (std::vector<std::vector<std::string>>{
                                            {"Ann", "0.0015", "-4.005", "-7", "123456", "No"},
                                            {"Bo", "0", "0", "0", "0", "Yes"}}));
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House").at("RingAccount"),
            StoredMoneyText(HouseAccounts->Balance(THouseAccount::Ring, true)));
}

}  // namespace
