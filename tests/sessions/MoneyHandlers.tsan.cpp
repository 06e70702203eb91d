// The money handlers under threads: transfers in a ring between players, chip requests and a
// sweep running at the same time. Nothing is overdrawn and no money appears or vanishes, in
// memory or in Accounts.db.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Money.h"
#include "sessions/AccountFixture.h"
#include "sessions/SessionSweeps.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

class MoneyHandlerThreads : public AccountFixture {};

}  // namespace

TEST_F(MoneyHandlerThreads, RingTransfersAndResetsKeepEveryTotal) {
  SysVars::AllowTransfers->SetbValue(true);
  SysVars::AllowBalanceResets->SetbValue(true);
  SysVars::BalanceStarting->SetsValue("30");
  SysVars::BalanceReset->SetiValue(0);
  constexpr int kPlayers = 4;
  std::vector<TAccountData*> accounts;
  std::vector<TPlayerSession*> sessions;
  for (int i = 0; i < kPlayers; ++i) {
    accounts.push_back(Funded("p" + std::to_string(i), 20));
    sessions.push_back(AddSession("S" + std::to_string(i), "p" + std::to_string(i), 0));
  }
  const TMoney before = MemoryTotal(true), storedBefore = StoredTotal(true);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kPlayers; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      TPlayerSession* s = sessions[i];
      const std::string next = "p" + std::to_string((i + 1) % kPlayers);
      for (int n = 0; n < 150; ++n) {
        TPacket p;
        p.push_back("Response=Transfer");
        p.push_back("Action=Finish");
        p.push_back("Amount=" + std::to_string(1 + n % 7));
        p.push_back("Recipient=" + next);
        s->ProcessTransfer(p);
        if (n % 25 == 0) s->ProcessBalanceReset({});
        s->QueueClear();
      }
    });
  }
  threads.emplace_back([&] {
    while (!go.load()) {
    }
    for (int n = 0; n < 20; ++n) KillInactiveSessions();
  });
  go = true;
  for (std::thread& t : threads) t.join();
  TMoney players;
  for (TAccountData* a : accounts) {
    EXPECT_GE(a->Balance(), TMoney()) << a->Player();
    players += a->Balance();
  }
  EXPECT_EQ(HouseAccounts->PlayerBalance(), players);
  // Resets take from the house: the players' sum changed only by what the Master account gave.
  EXPECT_EQ(MemoryTotal(true), before);
  EXPECT_EQ(StoredTotal(true), storedBefore);
  EXPECT_EQ(StoredTotal(true), MemoryTotal(true));
}
