// Many threads record transactions and notes while others read and the writers write: every record
// reaches PlayerData.db once (the transactions through Accounts.db), in each thread's order. Both
// writers sleep while nothing is queued, wake for what is queued and end at once when the stores
// close while they sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// Both stores loaded in a folder of their own; the transactions come through Accounts.db, as in the
// server.
class PlayerDataThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir.path() + "/");
    ClearWaitingTransactions();
    ASSERT_TRUE(AccountsManager->LoadAccounts());
    ASSERT_TRUE(PlayerData->OpenDB());
  }
  void TearDown() override {
    PlayerData->Reset();
    UnloadAccounts();
    ClearWaitingTransactions();
  }
  int Count(const std::string& table) {
    TSQLite3Database db;
    db.OpenUnchanged(dir.Path("PlayerData.db"));
    auto st = db.Prepare("SELECT count(*) FROM " + table);
    return st->Step() == 100 ? st->ColumnInt(0) : -1;
  }

  TempDir dir;
  CapturedLog log;
};

TEST_F(PlayerDataThreads, EveryRecordOfEveryThreadIsWrittenOnce) {
  constexpr int kThreads = 6, kEach = 400;
  std::atomic<bool> done{false};
  std::thread reader([&done] {
    while (!done.load()) {
      std::string s, c, ch, n;
      PlayerData->GetNotes("T0", s, c, ch, n);
      std::string d, p, cu, chg, b, src;
      PlayerData->GetTransactions("0000", "9999", "t1", false, d, p, cu, chg, b, src);
      PlayerData->GetSettings("T2");
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      const std::string player = "T" + std::to_string(t);
      for (int i = 0; i < kEach; ++i) {
        AddTransaction(player, "Primary", std::to_string(i), std::to_string(i), "seq");
        PlayerData->SaveNote(player, "S" + std::to_string(i % 10), "1", "Yes", std::to_string(i), true);
        if (i % 50 == 0) PlayerData->SaveSettings(player, "{\"i\":" + std::to_string(i) + "}");
      }
    });
  for (auto& w : writers) w.join();
  ASSERT_TRUE(PlayerData->WaitWritten(60000));
  done = true;
  reader.join();

  TSQLite3Database db;
  db.OpenUnchanged(dir.Path("PlayerData.db"));
  auto st = db.Prepare("SELECT Player, Change FROM Transactions ORDER BY rowid");
  std::vector<int> next(kThreads, 0);
  int rows = 0;
  while (st->Step() == 100) {
    const int t = std::stoi(st->ColumnText(0).substr(1));
    EXPECT_EQ(std::stoi(st->ColumnText(1)), next[t]++) << "thread " << t;
    ++rows;
  }
  EXPECT_EQ(rows, kThreads * kEach);
  EXPECT_EQ(Count("Notes"), kThreads * 10);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(PlayerDataThreads, TheWritersSleepWithNothingQueuedWriteWhatWakesThemAndCloseAsleep) {
  ASSERT_TRUE(PlayerData->WaitWritten(60000));
  EXPECT_TRUE(AccountsManager->WriterMaySleep()) << "nothing queued: the accounts writer sleeps";
  EXPECT_TRUE(PlayerData->WriterMaySleep()) << "nothing queued: the player data writer sleeps";
  for (int round = 1; round <= 3; ++round) {
    const std::string n = std::to_string(round);
    AddTransaction("Ann", "Primary", n, n, "round " + n);
    PlayerData->SaveNote("Ann", "S" + n, "1", "No", "note " + n, true);
    // Waits for the queues to empty; wakes no writer (one writer wakes the other).
    ASSERT_TRUE(PlayerData->WaitWritten(60000)) << "round " << round;
    EXPECT_EQ(Count("Transactions"), round);
    EXPECT_EQ(Count("Notes"), round);
  }
  EXPECT_TRUE(AccountsManager->WriterMaySleep());
  EXPECT_TRUE(PlayerData->WriterMaySleep());
  // Both writers end from their sleep.
  PlayerData->Reset();
  UnloadAccounts();
  EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
