// Betting rounds per second at a cash table with six bot players and no viewers: a pre-flop and
// three later rounds of No Limit Hold'em (blinds, every turn, the bets into pots), the table's own
// work for one hand's betting. The bots answer through the one-player packet tap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "support/RingBot.h"
#include "tables/TRingGame.h"

namespace {

void BM_RingBettingHand(benchmark::State& state) {
  SetClockSpeed(1000);  // a bot never lets its clock run; the speed only guards the waits
  RingBot::Install();
  TRingGame t("Bench", "");
  t.SetGameType("No Limit Hold'em");
  t.SetMixedList("");
  t.SetSeats(6);
  t.SetSmallBlind(TMoney::FromUnits(1));
  t.SetBigBlind(TMoney::FromUnits(2));
  t.SetBankClock(0);
  t.SetGameStatus(rsRunning);
  t.UpdateHandGame();
  std::vector<std::unique_ptr<RingBot>> bots;
  for (int i = 1; i <= 6; ++i) {
    t.Seat[i].Player = "bot" + std::to_string(i);
    t.Seat[i].Chips = TMoney::FromUnits(200);
    bots.push_back(std::make_unique<RingBot>(t, t.Seat[i].Player, static_cast<uint64_t>(i)));
  }
  int hand = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    ++hand;
    for (int i = 1; i <= 6; ++i) {
      TRingGameSeat& s = t.Seat[i];
      if (s.Chips < TMoney::FromUnits(50)) s.Chips = TMoney::FromUnits(200);
      s.Status = ssPlaying;
      s.Action = paNone;
      s.Bet = TMoney();
      s.Pots = 0;
      s.PotChips = TPotArray{};
      s.Cards = {2 * i - 1, 2 * i, 0, 0, 0, 0, 0};
    }
    t.Pot = TPotArray{};
    t.NPot = 1;
    t.ClearHHCache();
    t.Dealer = hand % 6 + 1;
    const int sb = t.Dealer % 6 + 1;
    t.BBPos = sb % 6 + 1;
    t.Seat[sb].Bet = TMoney::FromUnits(1);
    t.Seat[sb].Chips -= TMoney::FromUnits(1);
    t.Seat[t.BBPos].Bet = TMoney::FromUnits(2);
    t.Seat[t.BBPos].Chips -= TMoney::FromUnits(2);
    for (int street = 3; street <= 6; ++street) {
      t.Street = street;
      t.PreFlop = street == 3;
      t.PreTurn = street <= 4;
      ++rounds;
      if (t.PlayStreet() < 2) break;
    }
    // The winner: the first seat still holding cards.
    for (int i = 1; i <= 6; ++i)
      if (t.Seat[i].Cards[0] != 0) {
        for (int p = 1; p <= 9; ++p) t.Seat[i].Chips += t.Pot[1][p];
        break;
      }
  }
  bots.clear();
  RingBot::Uninstall();
  SetClockSpeed(1);
  state.SetItemsProcessed(state.iterations());
  state.counters["rounds"] = benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RingBettingHand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
