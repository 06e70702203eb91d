// Many threads move money at once; afterwards the balances in memory and in Accounts.db add up to
// what they did before.
#include <gtest/gtest.h>

#include <thread>

#include "AccountsTestSupport.h"
#include "MoneyMover.h"

namespace {

// Runs eight movers of 1500 steps each while a ninth thread saves and reads, then adds up the
// balances. The moves only shift money, so once the threads have joined, both currencies must
// total the same in memory, in the file and, for the first, after a reload.
TEST_F(AccountsStore, ConcurrentMovesKeepEveryTotal) {
  HouseAccounts->SetMasterBalance(TMoney::FromUnits(100000), "setup");
  HouseAccounts->SetMasterBalance2(TMoney::FromUnits(100000), "setup");
  std::vector<std::string> players;
  for (int i = 0; i < 40; ++i) {
    players.push_back("P" + std::to_string(i));
    AddAccount(players.back())->SetBalance(TMoney::FromUnits(100), "setup");
  }
  // 100000 in the bank plus 40 players with 100 each make 104000; the second currency has only the
  // bank's 100000.
  const TMoney total = TMoney::FromUnits(104000), total2 = TMoney::FromUnits(100000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, players] {
      // A seed and a name prefix for each thread give different moves and keep the names of new
      // accounts from clashing.
      MoneyMover mover(77 + t, players, "T" + std::to_string(t) + "_");
      for (int i = 0; i < 1500; ++i) mover.Step();
    });
  // Meanwhile the console saves everything and reads the house.
  std::thread console([] {
    for (int i = 0; i < 5; ++i) {
      AccountsManager->SaveAccounts(true);
      TMoney v[6];
      HouseAccounts->GetAll(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
  });
  for (auto& t : threads) t.join();
  console.join();

  TMoney players1, players2;
  for (const std::string& key : AccountList->GetKeys()) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(key));
    if (!a) continue;
    players1 += a->Balance();
    players2 += a->Balance2();
  }
  TMoney v[6];
  HouseAccounts->GetAll(v[0], v[1], v[2], v[3], v[4], v[5]);
  // The last of the six values is the players' sum kept by the house; it must equal the sum over
  // the accounts.
  EXPECT_EQ(v[5], players1);
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3] + v[4] + v[5], total);
  HouseAccounts->GetAll2(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(v[5], players2);
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3] + v[4] + v[5], total2);

  WaitWritten();
  EXPECT_EQ(ReadStoredTotals(DbPath(), true).Total(), total);
  EXPECT_EQ(ReadStoredTotals(DbPath(), false).Total(), total2);
  Restart();
  HouseAccounts->GetAll(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(v[0] + v[1] + v[2] + v[3] + v[4] + v[5], total);
}

}  // namespace
