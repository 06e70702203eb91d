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
#include "tournaments/TourneyWorld.h"

namespace {

class ScriptTournament;

// A table whose hands are the test's: Script(table, hand) runs for each hand it would play.
class ScriptTable : public TTourneyTable {
 public:
  ScriptTable(ScriptTournament& owner, int n);
  ~ScriptTable() override {
    StopThread();
    JoinThread(60000);
  }
  // The first `count` seated players lose every chip and leave with their places.
  void Bust(int count) {
    for (int i = 1; i <= Seats() && count > 0; ++i)
      if (TTourneyPlayer* p = SeatPlayer(i)) {
        p->Chips = 0;
        --count;
      }
    BustSequence({});
    ClearLeftSeats();
    SetTablePacket();
  }
  std::atomic<int> Hands{0};

 protected:
  void PlayDeal() override;

 private:
  ScriptTournament& owner_;
};

class ScriptTournament : public TTournament {
 public:
  using TTournament::TTournament;
  ~ScriptTournament() override {
    Release = true;
    Shutdown();
  }
  std::function<void(ScriptTable&, int)> Script;
  std::atomic<bool> Release{false};
  std::mutex lock;
  std::vector<std::string> Broken;  // invariant faults seen after hands

  // After a hand: every table within its seats (queue counted), nobody at two tables.
  void CheckTables() {
    std::lock_guard g(lock);
    std::set<std::string> seen;
    for (int n = 1; n <= GetTableCount(); ++n) {
      TTourneyTable* t = Table(n);
      if (!t) continue;
      if (t->Players(false) > t->Seats())
        Broken.push_back("table " + std::to_string(n) + " holds " + std::to_string(t->Players(false)));
      for (int s = 1; s <= t->Seats(); ++s)
        if (TTourneyPlayer* p = t->SeatPlayer(s))
          if (!seen.insert(p->Player()).second) Broken.push_back(p->Player() + " sits twice");
    }
  }

 protected:
  std::unique_ptr<TTourneyTable> MakeTable(int n) override { return std::make_unique<ScriptTable>(*this, n); }
};

ScriptTable::ScriptTable(ScriptTournament& owner, int n) : TTourneyTable(owner, n), owner_(owner) {}

void ScriptTable::PlayDeal() {
  const int hand = ++Hands;
  if (owner_.Script) owner_.Script(*this, hand);
  // After the hand: the no-shows, as the hand flow removes them.
  if (owner_.EjectNoShows()) {
    std::vector<TTourneyPlayer*> removed;
    owner_.ProcessNoShows(*this, removed);
  }
  owner_.CheckTables();
  WaitCommandReal(1);
}

class TourneyBalance : public ::testing::Test {
 protected:
  TourneyBalance() { SetClockSpeed(1000); }
  ~TourneyBalance() override { SetClockSpeed(1); }

  ScriptTournament* Start(int players, int seats, std::function<void(ScriptTable&, int)> script,
                          std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"Seats", std::to_string(seats)}, {"MaxEntrants", std::to_string(players)}, {"StartFull", "Yes"}};
    for (auto& kv : more) settings.push_back(kv);
    std::vector<std::string> records;
    for (int i = 1; i <= players; ++i) {
      w.AddAccount("p" + std::to_string(i), 100);
      records.push_back("Command=Register|Player=p" + std::to_string(i) + "|Notify=No");
    }
    total = TourneyWorld::Total();
    ScriptTournament* t = w.Online<ScriptTournament>("Cup", settings);
    t->Script = std::move(script);
    TourneyWorld::Run(t, records);
    return t;
  }
  // The players at each table, seated or queued, in table order.
  static std::vector<int> Counts(ScriptTournament* t) {
    std::vector<int> counts;
    for (int n = 1; n <= t->GetTableCount(); ++n) counts.push_back(t->Table(n) ? t->Table(n)->Players(false) : 0);
    return counts;
  }
  static void Settled(ScriptTournament* t, const std::vector<int>& expected) {
    TourneyWorld::WaitFor([&] { return Counts(t) == expected; });
    EXPECT_TRUE(t->Broken.empty()) << t->Broken.front();
  }

  CapturedLog log;
  TourneyWorld w;
  TMoney total;
};

// Each table's first hand busts the number of players given for it (in table order); later hands
// bust nobody. The tables bust in the order given by `order` (table numbers), one after another.
std::function<void(ScriptTable&, int)> BustFirstHands(std::vector<int> busts, std::vector<int> order) {
  auto turn = std::make_shared<std::atomic<size_t>>(0);
  return [busts, order, turn](ScriptTable& table, int hand) {
    if (hand != 1) return;
    const int n = table.TableNum();
    const size_t mine = static_cast<size_t>(std::find(order.begin(), order.end(), n) - order.begin());
    while (turn->load() != mine) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    table.Bust(busts[static_cast<size_t>(n - 1)]);
    turn->fetch_add(1);
  };
}

TEST_F(TourneyBalance, NineAndOneBecomeFiveAndFive) {
  ScriptTournament* t = Start(18, 9, BustFirstHands({0, 8}, {2, 1}));
  Settled(t, {5, 5});
  EXPECT_EQ(t->PlayersRemaining(), 10);
  EXPECT_EQ(t->TablesRemaining(), 2);
}

TEST_F(TourneyBalance, SevenSixAndFourBreakTheSmallestTableIntoTheOthers) {
  // Table 3 busts first and holds; tables 2 and 1 follow; then table 3, the smallest, breaks
  // before its own next hand: its four go one at a time to whichever table is then smallest.
  ScriptTournament* t = Start(27, 9, BustFirstHands({2, 3, 5}, {3, 2, 1}));
  Settled(t, {8, 9, 0});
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
  std::set<int> places;
  for (const auto& f : t->Finishers()) places.insert(f.Place);
  EXPECT_EQ(places, (std::set<int>{15, 16, 17, 18}));
}

TEST_F(TourneyBalance, AShootoutOfTwentySevenPlaysThreeTablesDownAndReseatsTheWinnersAtOne) {
  // Each round table busts all but one player in its first hand; the winners meet at table 1.
  std::atomic<int> finals{0};
  ScriptTournament* t = Start(
      27, 9,
      [&](ScriptTable& table, int hand) {
        if (hand == 1) table.Bust(8);
        if (table.TableNum() == 1 && table.Players(true) == 3) finals.store(1);
      },
      {{"Shootout", "Yes"}, {"StartingChips", "1500"}, {"LevelDuration", "60"}});
  TourneyWorld::WaitFor([&] { return finals.load() == 1; });
  EXPECT_EQ(t->PlayersRemaining(), 3);
  EXPECT_EQ(t->TablesRemaining(), 1);
  EXPECT_EQ(t->Level(), 1) << "the new round starts at level 1";
  for (const std::string& name : t->PlayerNames()) EXPECT_EQ(t->IsSeated(name, 0), 1) << name;
  TTourneyTable* final = t->Table(1);
  for (int s = 1; s <= final->Seats(); ++s)
    if (TTourneyPlayer* p = final->SeatPlayer(s)) EXPECT_EQ(p->Chips, 1500) << "chips reset for the round";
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
