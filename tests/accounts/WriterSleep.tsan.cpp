// Both store writers sleep while nothing is queued, wake for what is queued and write it with no
// one asking for an early pass (the transactions reach PlayerData.db through Accounts.db, one
// writer waking the other), and end at once when the stores close while they sleep.
#include <gtest/gtest.h>

#include <string>

#include "accounts/AccountTransactions.h"
#include "accounts/Accounts.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

namespace {

int Count(const std::string& path, const std::string& table) {
  TSQLite3Database db;
  db.OpenUnchanged(path);
  auto st = db.Prepare("SELECT count(*) FROM " + table);
  return st->Step() == 100 ? st->ColumnInt(0) : -1;
}

TEST(StoreWriters, SleepWithNothingQueuedWriteWhatWakesThemAndCloseAsleep) {
  TempDir dir;
  CapturedLog log;
  GlobalVar->SetDataFolder(dir.path() + "/");
  ClearWaitingTransactions();
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  ASSERT_TRUE(PlayerData->OpenDB());
  ASSERT_TRUE(PlayerData->WaitWritten(60000));
  EXPECT_TRUE(AccountsManager->WriterMaySleep()) << "nothing queued: the accounts writer sleeps";
  EXPECT_TRUE(PlayerData->WriterMaySleep()) << "nothing queued: the player data writer sleeps";
  for (int round = 1; round <= 3; ++round) {
    const std::string n = std::to_string(round);
    AddTransaction("Ann", "Primary", n, n, "round " + n);
    PlayerData->SaveNote("Ann", "S" + n, "1", "No", "note " + n, true);
    // Waits for the queues to empty; wakes no writer.
    ASSERT_TRUE(PlayerData->WaitWritten(60000)) << "round " << round;
    EXPECT_EQ(Count(dir.Path("PlayerData.db"), "Transactions"), round);
    EXPECT_EQ(Count(dir.Path("PlayerData.db"), "Notes"), round);
  }
  EXPECT_TRUE(AccountsManager->WriterMaySleep());
  EXPECT_TRUE(PlayerData->WriterMaySleep());
  // Both writers end from their sleep.
  PlayerData->Reset();
  UnloadAccounts();
  ClearWaitingTransactions();
  EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
