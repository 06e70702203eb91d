// A running cash table under load from other threads: producers queue commands, readers take the
// prepared packets and the locked reads, and the table is closed and deleted while they still work.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/DXObject.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "settings/TGlobalVar.h"
#include "support/TempDir.h"
#include "tables/TRingGame.h"

namespace {

TEST(RingGameThreads, ProducersReadersAndADeleteRightAfterTheClose) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  const TMoney ringBefore = HouseAccounts->RingBalance();
  auto* account = new TAccountData("Ann");
  account->LoadBalance(TMoney::FromUnits(500));
  AccountList->AddKeyObject("Ann", account);

  auto* table = new TRingGame("Busy", "");
  table->SetPrimaryCurrency(true);
  {
    // Seated before the table opens, as a buy-in would leave it.
    AccountsBatch batch;
    account->DecBalanceFor(true, TMoney::FromUnits(200), "Busy", negSkip);
    HouseAccounts->IncBalance(THouseAccount::Ring, true, TMoney::FromUnits(200), "Ann joins Busy");
    TWriteGuard g(table->Lock);
    table->Seat[1].Player = "Ann";
    table->Seat[1].Status = ssPlaying;
    table->Seat[1].Chips = TMoney::FromUnits(200);
  }
  ASSERT_TRUE(RingGameList->AddKeyObject("Busy", table));
  table->StartGame("test");

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> producers, readers;
  for (int p = 0; p < 8; ++p)
    producers.emplace_back([p] {
      for (int i = 0; i < 400; ++i) {
        DXHold<RingGameBase> game(RingGameList->GetKeyObject("Busy"));
        ASSERT_TRUE(game);
        game->QueueAdd("Command=ButtonClick|Player=p" + std::to_string(p) + "|Button=Fold|Amount=" + std::to_string(i));
      }
    });
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        DXHold<RingGameBase> game(RingGameList->GetKeyObject("Busy"));
        if (!game) continue;  // removed: the others still finish their reads
        (void)game->GetTablePacket();
        (void)game->GetBalancePacket();
        (void)game->Players();
        (void)game->GameStatus();
        (void)game->PlayerToSeat("Ann");
        ++reads;
      }
    });
  for (std::thread& t : producers) t.join();

  DXHold<RingGameBase> keeper(RingGameList->GetKeyObject("Busy"));
  ASSERT_TRUE(keeper);
  keeper->StopGameNow("test");
  // Deleted at once, while the table still closes and the readers still hold it: whoever lets go
  // last (a reader, this test or the table's own thread) frees it.
  RingGameList->RemoveKey("Busy");
  ASSERT_TRUE(keeper->WaitClosed(30000));
  keeper.reset();
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_GT(reads.load(), 0);

  EXPECT_EQ(account->Balance(), TMoney::FromUnits(500)) << "the stake came back";
  EXPECT_EQ(HouseAccounts->RingBalance(), ringBefore);
  AccountList->Clear(true);
  GlobalVar->SetDataFolder("");
}

}  // namespace
