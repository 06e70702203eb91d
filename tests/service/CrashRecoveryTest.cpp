// Crash recovery at start-up: the stakes of the crash files go back to the players and out of the
// house, stored together; bad files are kept aside, never half refunded; a start that ends during
// the recovery neither refunds twice nor forgets (the kill itself is in CrashRecoveryKillTest).
#include "service/CrashRecovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsRecord.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/DateText.h"
#include "service/ServiceSteps.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TMoney Units(int64_t units) { return TMoney::FromUnits(units); }
TMoney Cents(int64_t cents) { return TMoney::FromRaw(cents * 100); }

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// A data folder with Accounts.db loaded and three players.
class CrashRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    fs::create_directories(Crash());
    ASSERT_TRUE(AccountsManager->LoadAccounts());
    for (const char* name : {"alice", "bob", "carol"}) {
      auto* account = new TAccountData(name);
      ASSERT_TRUE(AccountList->AddKeyObject(name, account));
      account->SaveAccount();
    }
  }
  void TearDown() override {
    UnloadAccounts();
    GlobalVar->SetDataFolder("");
  }

  std::string Crash() const { return dir_.path() + "/CrashProtect/"; }
  std::string Failed() const { return Crash() + "Failed/"; }
  std::string Db() const { return dir_.path() + "/Accounts.db"; }

  // Writes a crash file with a known last-write time (2026-01-02 03:04:05 local).
  void WriteCrash(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Crash() + name, bytes);
    TDateTime local = 0;
    ASSERT_TRUE(TryEncodeDateTime(2026, 1, 2, 3, 4, 5, 0, local));
    const double unixTime = LocalDateTimeToUnix(local);
    timeval times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
    ASSERT_EQ(::utimes((Crash() + name).c_str(), times), 0);
  }

  TMoney Balance(const std::string& player, bool primary = true) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return primary ? a->Balance() : a->Balance2();
  }
  std::string Tickets(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a->Tickets();
  }
  // The stored value of a player column or a House row.
  TMoney StoredBalance(const std::string& player, const char* column = "Balance") {
    auto rows = ReadTextPairs(Db(), std::string("SELECT Player, ") + column + " FROM Players");
    TMoney m;
    EXPECT_TRUE(StoredTextToMoney(rows[player], m)) << rows[player];
    return m;
  }
  std::string StoredHouse(const std::string& row) {
    return ReadTextPairs(Db(), "SELECT Name, Value FROM House")[row];
  }

  TempDir dir_;
  CapturedLog log_;
};

TEST_F(CrashRecovery, ACashTableAndATournamentRegistrationAreRefundedAndStored) {
  WriteCrash("Ring-P-Table 1.dat", "\xEF\xBB\xBF" "alice=12.50\r\nbob=3\r\n");
  WriteCrash("TReg-S-Sunday%3A1.dat", "\xEF\xBB\xBF" "carol=10+1|Freeroll\r\n");

  EXPECT_EQ(RecoverCrashFiles(), 3);

  EXPECT_EQ(Balance("alice"), Cents(1250));
  EXPECT_EQ(Balance("bob"), Units(3));
  EXPECT_EQ(Balance("carol", false), Units(11));
  EXPECT_EQ(Balance("carol"), TMoney());
  EXPECT_EQ(Tickets("carol"), "Freeroll");
  EXPECT_EQ(HouseAccounts->RingBalance(), -Cents(1550));
  EXPECT_EQ(HouseAccounts->TourneyBalance2(), -Units(10));
  EXPECT_EQ(HouseAccounts->FeeBalance2(), -Units(1));
  EXPECT_EQ(HouseAccounts->TourneyBalance(), TMoney());
  EXPECT_TRUE(FolderNames(Crash()).empty()) << ::testing::PrintToString(FolderNames(Crash()));

  const auto events = log_.Events();
  EXPECT_TRUE(Contains(events, "Account|alice crash recovery from Table 1 (Ring) 2026-01-02 03:04:05"));
  EXPECT_TRUE(Contains(events, "Account|bob crash recovery from Table 1 (Ring) 2026-01-02 03:04:05"));
  EXPECT_TRUE(Contains(events, "Account|carol crash recovery from Sunday:1 (TReg) 2026-01-02 03:04:05"));
  EXPECT_TRUE(Contains(events, "(Crash Recovery)")) << "the players' credits name their source";
  EXPECT_TRUE(Contains(events, "(Crash recovery from Table 1)"));
  EXPECT_TRUE(Contains(events, "(Crash recovery from Sunday:1)"));
  EXPECT_TRUE(log_.Errors().empty()) << ::testing::PrintToString(log_.Errors());

  // Already in the file when the recovery returns: credits, debits and the mark of the last file.
  EXPECT_EQ(StoredBalance("alice"), Cents(1250));
  EXPECT_EQ(StoredBalance("carol", "Balance2"), Units(11));
  EXPECT_EQ(StoredHouse("RingAccount"), "-15.50");
  EXPECT_EQ(StoredHouse("EntryFeeAccount2"), "-1");
  EXPECT_EQ(StoredHouse(kCrashRecoveryMarkRow).rfind("TReg-S-Sunday%3A1.dat.recovering-", 0), 0u);

  EXPECT_EQ(RecoverCrashFiles(), 0) << "nothing twice";
  EXPECT_EQ(Balance("alice"), Cents(1250));
}

// Each file alone: what it does to the balances, whether it is kept aside, and the error lines.
TEST_F(CrashRecovery, BadFilesAreKeptAsideWholeAndGoodOnesAreRefunded) {
  struct Case {
    std::string name;
    std::string bytes;
    TMoney alice;         // alice's primary balance afterwards (each case from 0)
    bool failed;          // moved to Failed/ (else deleted)
    std::string error;    // a line of the error log, or ""
  };
  const std::string kInvalid = "Invalid crash recovery file entry found for player ";
  const std::vector<Case> cases = {
      {"Ring-P-NoBom.dat", "alice=1.5\nbob=2\n", Cents(150), false, ""},
      {"Ring-P-NoEnd.dat", "alice=2", Units(2), false, ""},
      {"Ring-P-CR.dat", "\xEF\xBB\xBF" "alice=0.25\r\r\nbob=1\r", Cents(25), false, ""},
      {"Ring-P-BomOnly.dat", "\xEF\xBB\xBF", TMoney(), false, ""},
      {"Ring-P-Empty.dat", "", TMoney(), false, ""},
      {"Ring-p-Lower.dat", "alice=4", Units(4), false, ""},  // any currency letter but S is primary
      {"TRun-P-T1.dat", "alice=7+0.5|Sat123", Cents(750), false, ""},
      {"Ring-P-Unknown.dat", "zed=5\nalice=1", Units(1), false, "Unknown player zed found in crash recovery file for Unknown"},
      {"Ring-P-Dot.dat", "alice=12.\nbob=1", TMoney(), true, kInvalid + "alice in Dot"},
      {"Ring-P-Dots.dat", "alice=1.2.3", TMoney(), true, kInvalid + "alice in Dots"},
      {"Ring-P-Word.dat", "alice=ten", TMoney(), true, kInvalid + "alice in Word"},
      {"Ring-P-Minus.dat", "alice=-5", TMoney(), true, kInvalid + "alice in Minus"},
      {"Ring-P-Plus.dat", "alice=5+1", TMoney(), true, kInvalid + "alice in Plus"},  // a cash table has no fee
      {"Ring-P-NoEq.dat", "bob=1\nalice", TMoney(), true, kInvalid + "alice in NoEq"},
      {"Ring-P-TwoEq.dat", "alice=bob=5", TMoney(), true, kInvalid + "alice in TwoEq"},
      {"TReg-P-Fee.dat", "alice=5+x", TMoney(), true, kInvalid + "alice in Fee"},
      {"TReg-P-Ticket.dat", "alice=5|Free roll", TMoney(), true, kInvalid + "alice in Ticket"},
      {"Ring-P-Twice.dat", "alice=5\nALICE=5", TMoney(), true, "names ALICE a second time"},
      {"Ring-P-Latin1.dat", "alice=5\n\xE9=1", TMoney(), true, "it is not UTF-8 text"},
      {"Xxxx-P-Kind.dat", "alice=5", TMoney(), true, "unknown kind \"Xxxx\" in the file name"},
      {"Ring-P-.dat", "alice=5", TMoney(), true, "the file name is not kind-currency-game.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t errorsBefore = log_.Errors().size();
    auto newErrors = [&] {
      const auto all = log_.Errors();
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(errorsBefore), all.end());
    };
    for (const char* p : {"alice", "bob"}) {
      DXHold<TAccountData> a(AccountList->GetKeyObject(p));
      a->SetBalance(TMoney(), "test");
    }
    const TMoney ringBefore = HouseAccounts->RingBalance() + HouseAccounts->TourneyBalance();
    WriteCrash(c.name, c.bytes);
    RecoverCrashFiles();
    EXPECT_EQ(Balance("alice"), c.alice);
    EXPECT_TRUE(FolderNames(Crash()).empty()) << ::testing::PrintToString(FolderNames(Crash()));
    const bool kept = PathExists(Failed() + c.name);
    EXPECT_EQ(kept, c.failed);
    if (kept) {
      EXPECT_EQ(ReadFileBytes(Failed() + c.name), c.bytes) << "kept exactly as it was";
      EXPECT_TRUE(Contains(newErrors(), "Crash recovery file " + c.name + " moved to CrashProtect/Failed/: "))
          << ::testing::PrintToString(newErrors());
      EXPECT_EQ(HouseAccounts->RingBalance() + HouseAccounts->TourneyBalance(), ringBefore) << "nothing moved";
      fs::remove(Failed() + c.name);
    }
    if (!c.error.empty()) {
      EXPECT_TRUE(Contains(newErrors(), c.error)) << ::testing::PrintToString(newErrors());
    } else {
      EXPECT_TRUE(newErrors().empty()) << ::testing::PrintToString(newErrors());
    }
  }
}

TEST_F(CrashRecovery, AnOversizedFileIsNotReadAndTheStartGoesOn) {
  const std::string name = "Ring-P-Huge.dat";
  WriteCrash(name, "alice=1\n");
  ASSERT_EQ(::truncate((Crash() + name).c_str(), 100 << 20), 0);  // 100 MB, sparse
  WriteCrash("Ring-P-Small.dat", "bob=2\n");
  EXPECT_EQ(RecoverCrashFiles(), 1);
  EXPECT_EQ(Balance("alice"), TMoney());
  EXPECT_EQ(Balance("bob"), Units(2));
  EXPECT_TRUE(PathExists(Failed() + name));
  EXPECT_TRUE(log_.HasError("moved to CrashProtect/Failed/: it is larger than 8388608 bytes"));
}

TEST_F(CrashRecovery, ALinkIsNotFollowed) {
  const std::string elsewhere = dir_.Path("elsewhere.txt");
  WriteFileBytes(elsewhere, "alice=50\n");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (Crash() + "Ring-P-Link.dat").c_str()), 0);
  EXPECT_EQ(RecoverCrashFiles(), 0);
  EXPECT_EQ(Balance("alice"), TMoney());
  EXPECT_TRUE(log_.HasError("Crash recovery file Ring-P-Link.dat moved to CrashProtect/Failed/: it is not a plain file"));
  EXPECT_EQ(ReadFileBytes(elsewhere), "alice=50\n");
}

TEST_F(CrashRecovery, AnUnknownPlayersStakeStaysWithTheHouse) {
  WriteCrash("TRun-P-Final.dat", "ghost=100+10\nbob=5+1\n");
  EXPECT_EQ(RecoverCrashFiles(), 1);
  EXPECT_EQ(Balance("bob"), Units(6));
  EXPECT_EQ(HouseAccounts->TourneyBalance(), -Units(5));
  EXPECT_EQ(HouseAccounts->FeeBalance(), -Units(1));
  EXPECT_TRUE(log_.HasError("Unknown player ghost found in crash recovery file for Final"));
  EXPECT_TRUE(FolderNames(Crash()).empty());
}

// What a start killed during its recovery leaves: the file under its work name, and the mark of
// the last file whose refund is stored.
TEST_F(CrashRecovery, AWorkFileIsRefundedUnlessTheMarkSaysItsRefundIsStored) {
  // Stored (the mark names it): only the delete was missing.
  const std::string stored = "Ring-P-A.dat.recovering-00000000000000AA";
  WriteCrash(stored, "alice=5\n");
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {kCrashRecoveryMarkRow, stored}});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  // Not stored: its refund never reached the file.
  WriteCrash("Ring-P-B.dat.recovering-00000000000000BB", "bob=7\n");
  // Somebody else's file that only looks similar stays.
  WriteCrash("notes.txt", "alice=100\n");

  EXPECT_EQ(RecoverCrashFiles(), 1);
  EXPECT_EQ(Balance("alice"), TMoney());
  EXPECT_EQ(Balance("bob"), Units(7));
  EXPECT_EQ(FolderNames(Crash()), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(Contains(log_.Events(), "System|Crash recovery of Ring-P-A.dat was already stored; its file is removed"));
}

// A cash table stores its crash list in Accounts.db in the same transaction as the money it stands
// for; its file is written after. A kill between the two leaves a file that is one step behind or
// ahead of the stored money: the stored list is what is owed, the file is only removed.
TEST_F(CrashRecovery, ATablesStoredListIsRefundedAndItsFileOnlyRemoved) {
  struct Case {
    const char* what;
    const char* stored;  // the row's value; nullptr: no row
    const char* file;    // the file's lines; nullptr: no file
    TMoney alice, bob;   // refunded
  };
  const Case cases[] = {
      {"a buy-in stored, killed before its file", "alice=10\r\n", nullptr, Units(10), TMoney()},
      {"a payout stored, killed before its file lost the line", "", "alice=10\r\n", TMoney(), TMoney()},
      {"a file written ahead of a buy-in that was never stored", "bob=4\r\n", "bob=4\r\nalice=10\r\n", TMoney(),
       Units(4)},
      {"the stacks after a raked hand stored with the rake", "alice=9.50\r\nbob=4\r\n", "alice=10\r\nbob=4\r\n",
       Cents(950), Units(4)},
      {"no row: a file of its own is refunded as before", nullptr, "alice=10\r\n", Units(10), TMoney()},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "Ring-P-Main " + std::to_string(++table) + ".dat";
    const std::string row = std::string(kCrashStakesRowPrefix) + file;
    if (c.stored) {
      AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, c.stored}});
      ASSERT_TRUE(AccountsManager->WaitWritten(30000));
    }
    if (c.file) WriteCrash(file, std::string("\xEF\xBB\xBF") + c.file);
    const TMoney alice = Balance("alice"), bob = Balance("bob"), ring = HouseAccounts->RingBalance();

    RecoverCrashFiles();

    EXPECT_EQ(Balance("alice") - alice, c.alice);
    EXPECT_EQ(Balance("bob") - bob, c.bob);
    EXPECT_EQ(ring - HouseAccounts->RingBalance(), c.alice + c.bob) << "the house gives up what the players get";
    EXPECT_EQ(StoredBalance("alice"), Balance("alice")) << "stored before the recovery returns";
    EXPECT_TRUE(FolderNames(Crash()).empty()) << ::testing::PrintToString(FolderNames(Crash()));
    if (c.stored) {
      EXPECT_EQ(StoredHouse(row), "") << "the row is emptied with the refund";
    }

    RecoverCrashFiles();
    EXPECT_EQ(Balance("alice") - alice, c.alice) << "nothing twice";
    EXPECT_EQ(Balance("bob") - bob, c.bob) << "nothing twice";
  }
  EXPECT_TRUE(log_.Errors().empty()) << ::testing::PrintToString(log_.Errors());
}

// A running tournament's list is stored with the money moves of its start, so the row (not a file
// a kill may have left ahead of it) says what its players get back: share plus fees, the ticket.
TEST_F(CrashRecovery, ATournamentsStoredRunningListIsRefundedOnceWithItsFees) {
  const std::string file = "TRun-P-Cup.dat";
  const std::string row = std::string(kCrashStakesRowPrefix) + file;
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, "alice=33+4\r\nbob=33+0|Gold\r\n"}});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  WriteCrash(file, std::string("\xEF\xBB\xBF") + "alice=50+4\r\n");
  const TMoney alice = Balance("alice"), bob = Balance("bob");
  const TMoney tourney = HouseAccounts->TourneyBalance(), fee = HouseAccounts->FeeBalance();

  RecoverCrashFiles();
  RecoverCrashFiles();

  EXPECT_EQ(Balance("alice") - alice, Units(37));
  EXPECT_EQ(Balance("bob") - bob, Units(33));
  EXPECT_EQ(tourney - HouseAccounts->TourneyBalance(), Units(66));
  EXPECT_EQ(fee - HouseAccounts->FeeBalance(), Units(4));
  EXPECT_EQ(StoredHouse(row), "");
  EXPECT_TRUE(FolderNames(Crash()).empty()) << ::testing::PrintToString(FolderNames(Crash()));
  EXPECT_TRUE(log_.Errors().empty()) << ::testing::PrintToString(log_.Errors());
}

// A stored list that cannot be refunded is kept for the operator and the table starts clean.
TEST_F(CrashRecovery, AStoredListThatCannotBeRefundedIsKeptAside) {
  const std::string row = std::string(kCrashStakesRowPrefix) + "Ring-P-Main.dat";
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, "alice=1.2.3\r\n"}});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  RecoverCrashFiles();
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  EXPECT_EQ(Balance("alice"), TMoney());
  EXPECT_EQ(ReadFileBytes(Failed() + "Ring-P-Main.dat"), "alice=1.2.3\r\n");
  EXPECT_EQ(StoredHouse(row), "");
  EXPECT_TRUE(log_.HasError("Crash recovery list Ring-P-Main.dat moved to CrashProtect/Failed/: line 1 is no valid entry"));
}

// A start with crash recovery off hands the tables' stored lists to their files, where the operator
// refunds by hand; a later start with it on must not refund those rows again.
TEST_F(CrashRecovery, StoredListsHandedToTheOperatorAreNeverRefundedTwice) {
  const std::string rowA = std::string(kCrashStakesRowPrefix) + "Ring-P-A.dat";
  const std::string rowB = std::string(kCrashStakesRowPrefix) + "Ring-P-B.dat";
  const std::string rowC = std::string(kCrashStakesRowPrefix) + "Ring-P-C.dat";
  // A: a buy-in stored, killed before its file; B: a payout stored, its file one line behind; C: the
  // operator's already, its file not yet settled.
  for (const auto& [row, value] : {std::pair{rowA, "alice=10\r\n"}, std::pair{rowB, ""},
                                   std::pair{rowC, kCrashStakesHandedOver}})
    AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, value}});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  WriteCrash("Ring-P-B.dat", "\xEF\xBB\xBF" "bob=4\r\n");
  WriteCrash("Ring-P-C.dat", "\xEF\xBB\xBF" "carol=3\r\n");

  SysVars::CrashRecovery->SetsValue("No");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    RecoverCrashFilesIfEnabled();
    EXPECT_EQ(FolderNames(Crash()), (std::vector<std::string>{"Ring-P-A.dat", "Ring-P-C.dat"}));
    EXPECT_EQ(ReadFileBytes(Crash() + "Ring-P-A.dat"), "\xEF\xBB\xBF" "alice=10\r\n");
    EXPECT_EQ(ReadFileBytes(Crash() + "Ring-P-C.dat"), "\xEF\xBB\xBF" "carol=3\r\n");
    for (const std::string& row : {rowA, rowB, rowC}) EXPECT_EQ(StoredHouse(row), kCrashStakesHandedOver) << row;
    EXPECT_EQ(Balance("alice") + Balance("bob") + Balance("carol"), TMoney()) << "nothing refunded while off";
  }
  // The operator pays alice by hand and removes her table's file; carol's is left for the recovery.
  ASSERT_EQ(::unlink((Crash() + "Ring-P-A.dat").c_str()), 0);
  SysVars::CrashRecovery->SetDefault();
  const TMoney ring = HouseAccounts->RingBalance();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    RecoverCrashFilesIfEnabled();
    EXPECT_EQ(Balance("alice"), TMoney());
    EXPECT_EQ(Balance("bob"), TMoney());
    EXPECT_EQ(Balance("carol"), Units(3)) << "refunded from the file, once";
    EXPECT_EQ(ring - HouseAccounts->RingBalance(), Units(3));
    EXPECT_TRUE(FolderNames(Crash()).empty());
  }
}

TEST_F(CrashRecovery, WithoutAccountsNothingIsTouched) {
  WriteCrash("Ring-P-Table 1.dat", "alice=12.50\n");
  UnloadAccounts();
  EXPECT_EQ(RecoverCrashFiles(), 0);
  EXPECT_EQ(FolderNames(Crash()), std::vector<std::string>{"Ring-P-Table 1.dat"});
  EXPECT_TRUE(log_.HasError("Crash recovery waits for the next start: Accounts.db is not loaded"));
}

TEST_F(CrashRecovery, TheStartStepRunsOnlyWithCrashRecoveryOn) {
  WriteCrash("Ring-P-Table 1.dat", "alice=12.50\n");
  SysVars::CrashRecovery->SetsValue("No");
  RecoverCrashFilesIfEnabled();
  SysVars::CrashRecovery->SetDefault();
  EXPECT_EQ(FolderNames(Crash()), std::vector<std::string>{"Ring-P-Table 1.dat"});
  EXPECT_TRUE(log_.Errors().empty());
  EXPECT_TRUE(log_.Events().empty()) << ::testing::PrintToString(log_.Events());

  RecoverCrashFilesIfEnabled();
  EXPECT_EQ(Balance("alice"), Cents(1250));
  EXPECT_TRUE(log_.HasError("Crash recovery implemented, details in Event Log"));
}

}  // namespace
