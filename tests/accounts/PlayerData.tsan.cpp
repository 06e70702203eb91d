// Many threads record transactions and notes while others read and the writers write: every record
// reaches PlayerData.db once (the transactions through Accounts.db), in each thread's order.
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

TEST(PlayerDataThreads, EveryRecordOfEveryThreadIsWrittenOnce) {
  TempDir dir;
  CapturedLog log;
  GlobalVar->SetDataFolder(dir.path() + "/");
  ClearWaitingTransactions();
  // The transactions come through Accounts.db, as in the server.
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  ASSERT_TRUE(PlayerData->OpenDB());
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
  auto notes = db.Prepare("SELECT count(*) FROM Notes");
  ASSERT_EQ(notes->Step(), 100);
  EXPECT_EQ(notes->ColumnInt(0), kThreads * 10);
  EXPECT_TRUE(log.Errors().empty());
  PlayerData->Reset();
  UnloadAccounts();
  ClearWaitingTransactions();
}

}  // namespace
