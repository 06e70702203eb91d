// The transactions of the balance changes are stored with them: in the change's group of
// Accounts.db (PendingTransactions), from where PlayerData.db takes them over in their order. Whatever
// stops the process, or the writers, each player's transaction list then agrees with his balance:
// after a failed writer (the recovery file keeps a transaction in its change's group), after a stop
// before PlayerData.db took them (the next open takes them), and with a file of either store replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "accounts/AccountsBatch.h"
#include "accounts/RecoveryFile.h"
#include "accounts/TPlayerData.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "support/DbFiles.h"

namespace {

using Kind = AccountsRecordKind;
using RowList = std::vector<std::vector<std::string>>;

class TransactionsStored : public AccountsStore {
 protected:
  void TearDown() override {
    PlayerData->Reset();
    AccountsStore::TearDown();
  }
  std::string PlayerDb() const { return Folder() + "PlayerData.db"; }
  RowList Copied() {
    return ReadRows(PlayerDb(), "SELECT Player, Change, Balance, Source FROM Transactions ORDER BY rowid");
  }
  // Ann, her 100 stored; then `other` holds the file's write lock (until the test lets it go).
  TAccountData* AnnStoredThenFileLocked(TSQLite3Database& other) {
    TAccountData* ann = AddAccount("Ann");
    if (!ann || !ann->IncBalanceFor(true, TMoney::FromUnits(100), "start")) return nullptr;
    if (!AccountsManager->WaitWritten(30000)) return nullptr;
    other.Open(DbPath());
    other.Execute("BEGIN IMMEDIATE");
    return ann;
  }
  // PlayerData.db has taken over everything Accounts.db stored, and the accounts writer has let go
  // of what it took.
  void WaitCopied() {
    ASSERT_TRUE(PlayerData->WaitWritten(30000));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!StoredPendingTransactions(DbPath()).empty() && std::chrono::steady_clock::now() < end) {
      AccountsManager->SaveAccounts(true);  // something for the writer's next pass
      ASSERT_TRUE(AccountsManager->WaitWritten(30000));
    }
  }
};

TEST_F(TransactionsStored, ARebuysTransactionIsInItsGroupAndPlayerDataTakesItInOrder) {
  TAccountData* ann = AddAccount("Ann");
  ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(100), "start"));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(30)), TMoney::FromUnits(30));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(30)), TMoney::FromUnits(30));
  const std::vector<AccountTransaction> pending = PendingTransactions();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[2].Change, "-30");
  EXPECT_EQ(pending[2].Balance, "40");
  EXPECT_EQ(pending[2].Source, "T1 rebuy");
  EXPECT_EQ(AccountsManager->TransactionsWritten(), 3);

  // The player data's store takes them over, in their order, and the accounts writer lets them go.
  ASSERT_TRUE(PlayerData->OpenDB());
  WaitCopied();
  EXPECT_EQ(Copied(), (RowList{{"Ann", "100", "100", "start"}, {"Ann", "-30", "70", "T1 rebuy"}, {"Ann", "-30", "40", "T1 rebuy"}}));
  EXPECT_TRUE(StoredPendingTransactions(DbPath()).empty());
  EXPECT_EQ(ReadTextPairs(PlayerDb(), "SELECT Name, Value FROM Meta")["PendingTransactionsTaken"], "3");
  // Later ones follow; none is taken twice.
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  WaitCopied();
  ASSERT_EQ(Copied().size(), 4u);
  EXPECT_EQ(Copied()[3], (std::vector<std::string>{"Ann", "-10", "30", "T1 rebuy"}));
  EXPECT_TRUE(log_.Errors().empty());
}

// The answer to a player waits for his change to be stored: the wait ends once it is, also when the
// writer took the change before the waiting thread read its mark (nothing is queued after it, so no
// later take would ever come), and with nothing queued at all.
TEST_F(TransactionsStored, TheWaitForAStoredChangeEndsWhenTheWriterTookItFirst) {
  TAccountData* ann = AddAccount("Ann");
  ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(100), "start"));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(30)), TMoney::FromUnits(30));
  WaitWritten();  // the writer took and wrote it before the mark below
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_TRUE(AccountsManager->WaitQueuedWritten());
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done) << "the wait for a stored change never ended";
  if (!done) UnloadAccounts();  // ends the wait (false), so the thread can be joined
  waiter.join();
  if (!done) return;
  EXPECT_EQ(StoredPendingTransactions(DbPath()).size(), 2u);
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(TransactionsStored, WhatAStopLeftInAccountsDbTheNextOpenTakesOver) {
  // The player data's store was not running (or the process died before it took them): the
  // transactions wait in Accounts.db with their changes.
  TAccountData* ann = AddAccount("Ann");
  TAccountData* bo = AddAccount("Bo");
  ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(50), "start"));
  ASSERT_TRUE(bo->IncBalanceFor(true, TMoney::FromUnits(7), "start"));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(20)), TMoney::FromUnits(20));
  Restart();
  ASSERT_EQ(StoredPendingTransactions(DbPath()).size(), 3u);
  // The open takes them over before anything else is written.
  ASSERT_TRUE(PlayerData->OpenDB());
  EXPECT_EQ(Copied(), (RowList{{"Ann", "50", "50", "start"}, {"Bo", "7", "7", "start"}, {"Ann", "-20", "30", "T1 rebuy"}}));
  WaitCopied();
  EXPECT_TRUE(StoredPendingTransactions(DbPath()).empty());
  // Another start: nothing is taken twice.
  PlayerData->Reset();
  Restart();
  ASSERT_TRUE(PlayerData->OpenDB());
  WaitCopied();
  EXPECT_EQ(Copied().size(), 3u);
}

TEST_F(TransactionsStored, AFailedWriterKeepsEachTransactionInItsChangesGroup) {
  // Another connection holds the file's write lock: the writer's pass fails, and everything queued
  // goes to the recovery file.
  TSQLite3Database other;
  TAccountData* ann = AnnStoredThenFileLocked(other);
  ASSERT_TRUE(ann);
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));
  EXPECT_TRUE(AccountsManager->WriterFailed());
  other.Execute("ROLLBACK");
  other.Close();
  const RecoveryFile::Contents saved = RecoveryFile(Folder() + RecoveryFile::kFileName).Read();
  ASSERT_EQ(saved.Groups, 1u);
  std::vector<Kind> kinds;
  for (const AccountsRecord& r : saved.Records) kinds.push_back(r.Kind);
  // Inside the group: before its last record.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::PlayerUpdate, Kind::AddTransaction, Kind::HouseAdd}));
  EXPECT_EQ(saved.Records[1].Values[1], "Ann");
  EXPECT_EQ(saved.Records[1].Values[3], "-10");
  // The next start applies the group whole; the transaction is then pending with the others.
  Restart();
  const std::vector<AccountTransaction> pending = StoredPendingTransactions(DbPath());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].Change, "-10");
  EXPECT_EQ(pending[1].Balance, "90");
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players")["Ann"], "90");
}

TEST_F(TransactionsStored, TransactionsOfGroupsThatJoinedQueuedPlacesStayInThoseGroups) {
  // Another connection holds the file's write lock: the writer takes a first record and waits for
  // the file until its pass fails; what is queued meanwhile goes to the recovery file after it.
  TSQLite3Database other;
  TAccountData* ann = AnnStoredThenFileLocked(other);
  ASSERT_TRUE(ann);
  AccountsManager->QueueNow(AccountsRecord{Kind::HouseUpdate, {"CrashStakes:held", ""}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The second rebuy writes its balance into the first one's queued row and adds its amount to the
  // queued Ring amount: the two groups become one. A withdrawal of nothing queues its transaction
  // alone.
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(5)), TMoney::FromUnits(5));
  ASSERT_EQ(ann->DecBalanceFor(true, TMoney(), "nothing", negSkip), TMoney());
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));
  ASSERT_TRUE(AccountsManager->WriterFailed());
  other.Execute("ROLLBACK");
  other.Close();
  const RecoveryFile::Contents saved = RecoveryFile(Folder() + RecoveryFile::kFileName).Read();
  std::vector<std::string> records;
  for (const AccountsRecord& r : saved.Records)
    records.push_back(std::string(AccountsRecordKindName(r.Kind)) +
                      (r.Kind == Kind::AddTransaction ? " " + r.Values[3] : "") + (r.EndsGroup ? " |" : ""));
  EXPECT_EQ(records, (std::vector<std::string>{"HouseUpdate |", "PlayerUpdate", "AddTransaction -10",
                                               "AddTransaction -5", "AddTransaction 0", "HouseAdd |"}));
  Restart();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players")["Ann"], "85");
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House")["RingAccount"], "15");
  ASSERT_EQ(StoredPendingTransactions(DbPath()).size(), 4u);
}

TEST_F(TransactionsStored, ANewAccountsDbIsTakenFromItsFirstTransactionWhateverTheMarkSays) {
  TAccountData* ann = AddAccount("Ann");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(1), "start"));
  ASSERT_TRUE(PlayerData->OpenDB());
  WaitCopied();
  ASSERT_EQ(Copied().size(), 5u);
  // Accounts.db is made anew (its numbers start again at 1), PlayerData.db stays.
  PlayerData->Reset();
  UnloadAccounts();
  ASSERT_EQ(std::remove(DbPath().c_str()), 0);
  std::remove((DbPath() + "-wal").c_str());
  std::remove((DbPath() + "-shm").c_str());
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  TAccountData* cy = AddAccount("Cy");
  ASSERT_TRUE(cy->IncBalanceFor(true, TMoney::FromUnits(9), "new file"));
  WaitWritten();
  ASSERT_TRUE(PlayerData->OpenDB());
  WaitCopied();
  const RowList rows = Copied();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5], (std::vector<std::string>{"Cy", "9", "9", "new file"}));
}

TEST_F(TransactionsStored, AnOlderAccountsDbGetsTheTableOfPendingTransactions) {
  UnloadAccounts();
  ExecuteSql(DbPath(), "DROP TABLE PendingTransactions");
  ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
  TAccountData* ann = AddAccount("Ann");
  ASSERT_TRUE(ann->IncBalanceFor(true, TMoney::FromUnits(3), "start"));
  ASSERT_EQ(PendingTransactions().size(), 1u);
}

}  // namespace
