// Balancing and breaking tables, shootout rounds and no-shows at a running tournament whose tables
// play scripted hands: a hand busts the players the test names, then the tables balance before
// their next hands as they would after real ones. After every hand: no table holds more players
// than its seats (its seating queue counted) and nobody sits at two tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/CapturedLog.h"
#include "tournaments/ScriptTournament.h"

namespace {

using TourneyBalance = ScriptedRun;

// Each table's first hand once the start has seated every entrant busts the number of players given
// for it (in table order); other hands bust nobody. (A table's thread can start a hand while the start
// still seats players, at its table or another: a bust before then leaves the late ones over, and
// tables that balance around the late ones end as the test did not plan.) The tables bust in the
// order given by `order` (table numbers), one after another.
std::function<void(ScriptTable&, int)> BustFirstHands(std::vector<int> busts, std::vector<int> order) {
  auto turn = std::make_shared<std::atomic<size_t>>(0);
  auto everyoneSeated = std::make_shared<std::atomic<bool>>(false);
  // One flag a table, each touched by its own table's thread only.
  auto busted = std::make_shared<std::vector<char>>(busts.size(), 0);
  return [busts, order, turn, everyoneSeated, busted](ScriptTable& table, int) {
    const int n = table.TableNum();
    char& done = (*busted)[static_cast<size_t>(n - 1)];
    if (done) return;
    if (!everyoneSeated->load()) {
      // Before the first bust every entrant remains: the start is over once all of them sit.
      ScriptTournament& owner = table.Owner();
      int seated = 0;
      for (int k = 1; k <= owner.GetTableCount(); ++k)
        if (TTourneyTable* t = owner.Table(k)) seated += t->Players(true);
      if (seated != owner.PlayersRemaining()) return;
      everyoneSeated->store(true);
    }
    if (table.Players(true) != table.Players(false)) return;
    done = 1;
    const size_t mine = static_cast<size_t>(std::find(order.begin(), order.end(), n) - order.begin());
    while (turn->load() != mine) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    table.Bust(busts[static_cast<size_t>(n - 1)]);
    turn->fetch_add(1);
  };
}

TEST_F(TourneyBalance, NineAndOneBecomeFiveAndFive) {
  ScriptTournament* t = Start(18, 9, BustFirstHands({0, 8}, {2, 1}));
  Settled(t, {5, 5});
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 10 && t->TablesRemaining() == 2; });
  EXPECT_EQ(t->PlayersRemaining(), 10);
  EXPECT_EQ(t->TablesRemaining(), 2);
}

TEST_F(TourneyBalance, SevenSixAndFourBreakTheSmallestTableIntoTheOthers) {
  // Table 3 busts first and holds; tables 2 and 1 follow; then table 3, the smallest, breaks
  // before its own next hand: its four go one at a time to whichever table is then smallest.
  // On a loaded machine a table's thread may reach its first hand only after table 3 busted, and
  // balance first (9/9/4 gives two to the four, and the busts then leave 5/6/6): whichever table
  // is smallest once two tables hold everyone breaks, and the two left hold 8 and 9.
  ScriptTournament* t = Start(27, 9, BustFirstHands({2, 3, 5}, {3, 2, 1}));
  auto sorted = [&] {
    std::vector<int> counts = Counts(t);
    std::sort(counts.begin(), counts.end());
    return counts;
  };
  TourneyWorld::WaitFor([&] { return sorted() == std::vector<int>{0, 8, 9}; });
  EXPECT_EQ(sorted(), (std::vector<int>{0, 8, 9})) << "players at the tables, fewest first";
  EXPECT_TRUE(t->Broken.empty()) << t->Broken.front();
  EXPECT_EQ(t->TablesRemaining(), 2);
  EXPECT_EQ(t->PlayersRemaining(), 17);
}

TEST_F(TourneyBalance, FiveAndFourStayAsTheyAre) {
  ScriptTournament* t = Start(12, 6, BustFirstHands({1, 2}, {1, 2}));
  Settled(t, {5, 4});
  // Many more passes: still nobody moves.
  auto* first = static_cast<ScriptTable*>(t->Table(1));
  const int hands = first->Hands.load();
  TourneyWorld::WaitFor([&] { return first->Hands.load() > hands + 20; });
  EXPECT_EQ(Counts(t), (std::vector<int>{5, 4}));
}

TEST_F(TourneyBalance, NineAndFiveBecomeSevenAndSeven) {
  ScriptTournament* t = Start(18, 9, BustFirstHands({0, 4}, {2, 1}));
  Settled(t, {7, 7});
}

TEST_F(TourneyBalance, APlayerWhoFinishesGetsThePlaceCountedFromTheBottom) {
  ScriptTournament* t = Start(18, 9, BustFirstHands({0, 4}, {2, 1}));
  Settled(t, {7, 7});
  // The seats can empty before the places are written: the places are what this test waits for.
  TourneyWorld::WaitFor([&] { return t->Finishers().size() >= 4; });
  std::set<int> places;
  for (const auto& f : t->Finishers()) places.insert(f.Place);
  EXPECT_EQ(places, (std::set<int>{15, 16, 17, 18}));
}

TEST_F(TourneyBalance, AShootoutOfTwentySevenPlaysThreeTablesDownAndReseatsTheWinnersAtOne) {
  // Each round table busts all but one player in its first hand; the winners meet at table 1.
  // Shared with the tables' threads, which play on until the fixture stops the tournament.
  auto finals = std::make_shared<std::atomic<int>>(0);
  ScriptTournament* t = Start(
      27, 9,
      [finals](ScriptTable& table, int hand) {
        if (hand == 1) table.Bust(8);
        if (table.TableNum() == 1 && table.Players(true) == 3) finals->store(1);
      },
      {{"Shootout", "Yes"}, {"StartingChips", "1500"}, {"LevelDuration", "60"}});
  TourneyWorld::WaitFor([&] { return finals->load() == 1; });
  EXPECT_EQ(t->PlayersRemaining(), 3);
  EXPECT_EQ(t->TablesRemaining(), 1);
  EXPECT_EQ(t->Level(), 1) << "the new round starts at level 1";
  for (const std::string& name : t->PlayerNames()) EXPECT_EQ(t->IsSeated(name, 0), 1) << name;
  TTourneyTable* final = t->Table(1);
  for (int s = 1; s <= final->Seats(); ++s)
    if (TTourneyPlayer* p = final->SeatPlayer(s)) {
      EXPECT_EQ(p->Chips, 1500) << "chips reset for the round";
    }
  EXPECT_TRUE(t->Broken.empty());
}

TEST_F(TourneyBalance, NoShowsLeaveWithTheirEntryRefundedAndThePrizesFollowTheSmallerField) {
  // Ten entrants at 10 + 1; nobody clicks: after the no-show minute every one of them is a no-show
  // and leaves; the pool shrinks with each table's removals.
  ScriptTournament* t = Start(10, 5, nullptr, {{"NoShowMinutes", "1"}});
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsStarting || t->GameStatus() == tsPlaying; });
  EXPECT_EQ(t->PrizePool(), TMoney::FromUnits(100));
  // Each refund is booked after the tournament's lock; its bookkeeping follows it.
  TourneyWorld::WaitFor([&] {
    const auto finished = t->Finishers();
    return finished.size() == 10 &&
           std::all_of(finished.begin(), finished.end(), [](const auto& f) { return f.PaidChips.IsZero(); });
  });
  EXPECT_EQ(t->NoShowCount(), 10);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(TourneyWorld::Balance("p" + std::to_string(i)), TMoney::FromUnits(100)) << "the entry came back";
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(t->PrizePool(), TMoney()) << "no field left";
  for (const auto& f : t->Finishers()) {
    EXPECT_EQ(f.KO, "[removed]");
    EXPECT_TRUE(f.Removed);
  }
}

}  // namespace
