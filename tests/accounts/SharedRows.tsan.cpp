// Tables top up side by side, as their batches of named accounts do (sharing the money lock), while
// transactions are recorded outside any batch and the writer is woken to take the queue again and
// again: the Ring row that every table adds to is stored as the sum of every top-up, the row of a
// player seated at two tables is stored as his latest balance, and every transaction is stored
// once, in its player's order (a top-up's with the change it records).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <span>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"

namespace {

TEST_F(AccountsStore, TablesToppingUpSideBySideStoreTheLatestRowsAndEveryTransactionOnce) {
  constexpr int kTables = 4, kTopUps = 400;
  constexpr int64_t kStart = 1000000;
  std::vector<std::vector<TAccountData*>> seated(kTables);
  for (int t = 0; t < kTables; ++t)
    for (int p = 0; p < 3; ++p) {
      TAccountData* a = AddAccount("T" + std::to_string(t) + "P" + std::to_string(p));
      ASSERT_TRUE(a && a->IncBalanceFor(true, TMoney::FromUnits(kStart), "start"));
      seated[static_cast<size_t>(t)].push_back(a);
    }
  // One player sits at the first two tables.
  TAccountData* both = AddAccount("Both");
  ASSERT_TRUE(both && both->IncBalanceFor(true, TMoney::FromUnits(kStart), "start"));
  seated[0].push_back(both);
  seated[1].push_back(both);
  WaitWritten();
  const size_t before = PendingTransactions().size();

  std::atomic<bool> done{false};
  std::thread waker([&done] {
    while (!done.load()) {
      AccountsManager->WakeWriter();
      std::this_thread::yield();
    }
  });
  std::thread outside([] {
    for (int i = 0; i < kTopUps; ++i) AddTransaction("Outside", "Primary", "1", std::to_string(i + 1), "note");
  });
  std::vector<std::thread> tables;
  for (int t = 0; t < kTables; ++t)
    tables.emplace_back([t, &seated] {
      const std::vector<TAccountData*>& players = seated[static_cast<size_t>(t)];
      for (int i = 0; i < kTopUps; ++i) {
        TAccountData* account = players[static_cast<size_t>(i) % players.size()];
        AccountsBatch batch(std::span<TAccountData* const>(&account, 1));
        const TMoney amount = TMoney::FromUnits(1 + i % 7);
        std::string player;
        const TMoney taken = account->DecBalanceForWanted(
            true, [amount](TMoney) { return amount; }, negSkip, "T" + std::to_string(t) + " rebuy", player);
        if (taken > TMoney()) HouseAccounts->TryIncBalance(THouseAccount::Ring, true, taken, player + " rebuy");
      }
    });
  for (auto& t : tables) t.join();
  outside.join();
  done = true;
  waker.join();

  // Every top-up took its amount; the Ring row holds them all.
  TMoney ring;
  for (int t = 0; t < kTables; ++t)
    for (int i = 0; i < kTopUps; ++i) ring += TMoney::FromUnits(1 + i % 7);
  EXPECT_EQ(HouseAccounts->Balance(THouseAccount::Ring, true), ring);
  const std::vector<AccountTransaction> pending = PendingTransactions();
  const auto house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house.at("RingAccount"), StoredMoneyText(ring));
  const auto players = StoredPairs(DbPath(), "SELECT Player, Balance FROM Players");
  for (const std::string& key : AccountList->GetKeys()) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(key));
    EXPECT_EQ(players.at(key), StoredMoneyText(a->Balance())) << key;
  }
  // Each player's transactions follow one another: every balance is the one before less the change.
  ASSERT_EQ(pending.size(), before + (kTables + 1) * kTopUps);
  std::map<std::string, TMoney> balance;
  int outsideSeen = 0;
  for (size_t i = before; i < pending.size(); ++i) {
    const AccountTransaction& tr = pending[i];
    if (tr.Player == "Outside") {
      EXPECT_EQ(tr.Balance, std::to_string(++outsideSeen)) << "transaction " << i;
      continue;
    }
    TMoney change, after;
    ASSERT_TRUE(StoredTextToMoney(tr.Change, change) && StoredTextToMoney(tr.Balance, after)) << tr.Change;
    auto it = balance.try_emplace(tr.Player, TMoney::FromUnits(kStart)).first;
    EXPECT_EQ(it->second + change, after) << tr.Player << " transaction " << i;
    it->second = after;
  }
  for (const auto& [player, last] : balance) EXPECT_EQ(players.at(player), StoredMoneyText(last)) << player;
  EXPECT_EQ(outsideSeen, kTopUps);
  EXPECT_TRUE(log_.Errors().empty());
}

}  // namespace
