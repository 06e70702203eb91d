#pragma once
// A loaded Accounts.db in a temporary data folder, and readers of what the writer stored.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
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
#include "support/TempDir.h"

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

// The stored rows of a table of two text columns.
inline std::map<std::string, std::string> StoredPairs(const std::string& db, const std::string& sql) {
  TSQLite3Database conn;
  conn.OpenUnchanged(db);
  auto st = conn.Prepare(sql);
  std::map<std::string, std::string> rows;
  while (st->Step() == 100) rows[st->ColumnText(0)] = st->ColumnText(1);
  return rows;
}

// Sums of the stored player balances and the five stored house balances of one currency.
struct StoredTotals {
  TMoney Players, House;
  TMoney Total() const { return Players + House; }
  bool AllParsed = true;
};
inline StoredTotals ReadStoredTotals(const std::string& db, bool primary) {
  StoredTotals t;
  for (const auto& [player, value] :
       StoredPairs(db, primary ? "SELECT Player, Balance FROM Players" : "SELECT Player, Balance2 FROM Players")) {
    TMoney m;
    t.AllParsed &= StoredTextToMoney(value, m);
    t.Players += m;
  }
  const char* rows[5][2] = {{"MasterAccount", "MasterAccount2"}, {"RingAccount", "RingAccount2"},
                            {"RakeAccount", "RakeAccount2"},     {"TourneyAccount", "TourneyAccount2"},
                            {"EntryFeeAccount", "EntryFeeAccount2"}};
  auto house = StoredPairs(db, "SELECT Name, Value FROM House");
  for (auto& r : rows) {
    TMoney m;
    t.AllParsed &= StoredTextToMoney(house[r[primary ? 0 : 1]], m);
    t.House += m;
  }
  return t;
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
  std::string Folder() const { return dir_.path() + "/"; }

  TempDir dir_;
  CapturedLog log_;
};
