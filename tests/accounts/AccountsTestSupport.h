#pragma once
// A loaded Accounts.db in a temporary data folder, and readers of what the writer stored.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsBatch.h"
#include "accounts/AccountTransactions.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/TGUIUpdate.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"
#include "support/Waits.h"

// Every notice waiting on AccountUpdates, as "Command=Key", taken off the queue.
inline std::vector<std::string> TakeAccountNotices() {
  std::vector<std::string> out;
  std::string command, key;
  while (AccountUpdates->QueueNext(command, key)) out.push_back(command + "=" + key);
  return out;
}

// A new account in AccountList, saved (its row queued).
inline TAccountData* AddAccount(const std::string& player) {
  auto* account = new TAccountData(player);
  if (!AccountList->AddKeyObject(player, account)) {
    delete account;
    return nullptr;
  }
  account->SaveAccount();
  return account;
}

// A table's rebuy: the account's side and the Ring row in one batch.
inline TMoney Rebuy(TAccountData* account, TMoney amount) {
  AccountsBatch batch;
  std::string player;
  const TMoney taken = account->DecBalanceForWanted(
      true, [&](TMoney balance) { return balance >= amount ? amount : TMoney(); }, negSkip, "T1 rebuy", player);
  if (taken > TMoney()) HouseAccounts->IncBalance(THouseAccount::Ring, true, taken, player + " rebuy T1");
  return taken;
}

// The transactions stored with the balance changes that PlayerData.db has not taken over yet
// (Accounts.db's PendingTransactions), in their order.
inline std::vector<AccountTransaction> StoredPendingTransactions(const std::string& db) {
  std::vector<AccountTransaction> out;
  for (auto& r : ReadRows(db, "SELECT Date, Player, Currency, Change, Balance, Source FROM PendingTransactions ORDER BY Seq"))
    out.push_back(AccountTransaction{r[0], r[1], r[2], r[3], r[4], r[5]});
  return out;
}

inline std::string IntegrityCheck(const std::string& db) {
  TSQLite3Database conn;
  conn.OpenUnchanged(db);
  auto st = conn.Prepare("PRAGMA integrity_check");
  std::string out;
  while (st->Step() == 100) out += st->ColumnText(0);
  return out;
}

// Accounts.db loaded from a fresh temporary data folder for each test; unloaded after it.
class AccountsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    ClearWaitingTransactions();
    TakeAccountNotices();
    ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
  }
  void TearDown() override {
    UnloadAccounts();
    ClearWaitingTransactions();
    TakeAccountNotices();
  }
  // Waits until the writer has written everything queued.
  void WaitWritten() { ASSERT_TRUE(AccountsManager->WaitWritten(30000)); }
  // A new start on the same folder: everything written, the file closed and loaded again.
  void Restart() {
    UnloadAccounts();
    ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
  }
  std::string DbPath() const { return dir_.path() + "/Accounts.db"; }
  // What StoredPendingTransactions gives once the writer has written everything queued.
  std::vector<AccountTransaction> PendingTransactions() {
    EXPECT_TRUE(AccountsManager->WaitWritten(30000));
    return StoredPendingTransactions(DbPath());
  }
  std::string Folder() const { return dir_.path() + "/"; }
  // Another connection (other) holds the file's write lock, and the writer has taken a first group
  // (TourneyAccount 1) and waits for it: its pass fails after the busy time-out, and everything
  // queued meanwhile goes to the recovery file as the queue made it.
  void HoldWriterOnLockedFile(TSQLite3Database& other) {
    other.Open(DbPath());
    other.Execute("BEGIN IMMEDIATE");
    const uint64_t taken = AccountsManager->QueueMark();
    AccountsManager->QueueNow(AccountsRecord{AccountsRecordKind::HouseUpdate, {"TourneyAccount", "1"}});
    ASSERT_TRUE(WaitUntil([&] { return AccountsManager->QueueMark() > taken; }));
  }

  TempDir dir_;
  CapturedLog log_;
};
