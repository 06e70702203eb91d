// A seat's rebuy becomes due when its chips fall (a blind, a bet), when it stops holding cards (a
// fold, the hand's end), when its player asks for chips or turns the automatic top-up on, or when a
// player sits down. The table looks at its seats for rebuys only after one of those marked it, so
// every such path must mark: at every wait of real hands where a look at the seats finds one due,
// the table must have looked too, and each kind of rebuy must actually happen.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/RingBot.h"
#include "support/TestMoney.h"
#include "tables/HandTable.h"

namespace {

// Checks every pass of the chip additions against a look at the seats (the table's thread).
class RebuyTable : public HandTable {
 public:
  using HandTable::HandTable;
  std::atomic<int> waits{0}, missed{0};
  std::atomic<int> rebuys{0};
  std::atomic<int> midHand{0};  // of them booked while a hand was in play (after a fold or a blind)
  std::string firstMiss;        // table thread; read after the close

 protected:
  void ApplyAddedChips() override {
    // The look at the seats that every wait made before the mark: some seat out of the hand asks
    // for chips or is below its automatic target.
    bool any = false;
    int who = 0;
    for (int i = 1; i <= 10 && !any; ++i) {
      const TRingGameSeat& s = Seat[i];
      any = !s.Player.empty() && s.Cards[0] <= 0 && (!s.Rebuy.empty() || s.AutoRebuy > s.Chips);
      if (any) who = i;
    }
    int before = 0;
    for (int i = 1; i <= 10; ++i) before += Seat[i].RebuyCount;
    const std::string player = any ? Seat[who].Player : std::string();
    const TMoney chips = any ? Seat[who].Chips : TMoney();
    HandTable::ApplyAddedChips();
    int after = 0;
    for (int i = 1; i <= 10; ++i) after += Seat[i].RebuyCount;
    if (after > before) {
      rebuys += after - before;
      if (HandInPlay) midHand += after - before;
    }
    ++waits;
    // A pass that found a seat to look at keeps the mark: one that skipped the seats while one
    // was waiting missed a path that makes a rebuy due.
    if (any && !addChipsDue_.load() && missed++ == 0)
      firstMiss = player + " with " + MoneyText(chips) + (HandInPlay ? " in a hand" : " between hands");
  }
};

TEST(RingRebuyDue, EveryWayARebuyBecomesDueLeadsToIt) {
  struct Case {
    const char* name;
    RingBot::Style style;
    bool requests;  // the players also ask for chips between hands
  };
  const std::vector<Case> cases = {
      {"automatic top-ups of busting players", RingBot::Style::Random, false},
      {"automatic top-ups of a table's players", RingBot::Style::Table, false},
      {"requests and automatic top-ups", RingBot::Style::Random, true},
  };
  int n = 0;
  int midHands = 0;  // top-ups of all the cases that came during a hand
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoneyWorld world;
    const int players = 6;
    for (int i = 1; i <= players; ++i) world.AddAccount("rb" + std::to_string(i), 1000000000);
    world.Start();
    world.FastClock(1e6);
    const std::string id = "Rebuys " + std::to_string(++n);
    auto* t = new RebuyTable(id, "");
    t->SetPrimaryCurrency(true);
    t->SetAllowDupeIPs(true);
    t->SetSeats(players);
    t->SetStartMin(2);
    t->SetSmallestChip(U(1));
    t->SetSmallBlind(U(5));
    t->SetBigBlind(U(10));
    t->SetBuyInMin(U(40));
    t->SetBuyInMax(U(400));
    t->SetBuyInDef(U(200));
    RingGameList->AddKeyObject(id, t);
    RingBot::Install();
    std::vector<std::unique_ptr<RingBot>> bots;
    for (int i = 1; i <= players; ++i) {
      const std::string name = "rb" + std::to_string(i);
      bots.push_back(std::make_unique<RingBot>(*t, name, 500 + static_cast<uint64_t>(i), c.style));
      t->QueueAdd("Command=SeatRequest|Player=" + name + "|Seat=" + std::to_string(i) + "|IP=10.0.0." +
                  std::to_string(i));
      // One player without the automatic top-up: his chips only fall, until he asks.
      t->QueueAdd("Command=SeatPlayer|Player=" + name + "|BuyIn=" + std::to_string(100 + 50 * i) +
                  "|AutoRebuy=" + (i == players ? "No" : "Yes") + "|Lang=0");
    }
    std::atomic<int> hands{0};
    std::mt19937 pick(7);
    const char* amounts[] = {"Min", "Max", "Last", "150", "30"};
    t->SetAfterPass([&](HandTable& table) {
      ++hands;
      if (!c.requests) return;
      const std::string name = "rb" + std::to_string(pick() % players + 1);
      table.QueueAdd("Command=AddChips|Player=" + name + "|Amount=" + amounts[pick() % 5] +
                     "|AutoRebuy=" + (pick() % 3 == 0 ? "Yes" : "No"));
    });
    t->StartGame("test");
    // Whether a top-up comes in a hand's middle depends on how the passes fall in time: play on
    // (up to 3,000 hands) until one has.
    EXPECT_TRUE(HandTable::WaitUntil([&] { return hands.load() >= 3000 || (hands.load() >= 300 && t->midHand.load() > 0); }));
    t->Close();
    EXPECT_EQ(t->missed.load(), 0) << "first left due: " << t->firstMiss;
    // Every pass waits at least once; how many more depends on the timing (players who turned their
    // top-up off bust and sit out, and the table then runs short passes), so no more is asked.
    EXPECT_GE(t->waits.load(), hands.load());
    EXPECT_GT(t->rebuys.load(), 10) << "the players were topped up";
    midHands += t->midHand.load();
    bots.clear();
    RingBot::Uninstall();
    RingGameList->RemoveKey(id);
  }
  // Players who ask for their chips between hands may leave a run without one (2 of 36 runs of that case).
  EXPECT_GT(midHands, 0) << "some top-ups came during a hand (after a fold or a blind)";
}

}  // namespace
