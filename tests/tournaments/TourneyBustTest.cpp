// Busts, bounties and finishing places at a running tournament: the bust sequence of a hand the
// test scripts (who busted, from which stacks, and who won the pots), the places the tournament
// gives, the knockout bounties (progressive ones halved to the unit), a resignation, the win of the
// last player and the automatic chops; and the eliminator of a real hand whose pot two players split.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/Json.h"
#include "sessions/PlayerPackets.h"
#include "settings/StructureTexts.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CardFixtures.h"
#include "support/RingBot.h"
#include "tournaments/ScriptTournament.h"

namespace {

class TourneyBusts : public ScriptedRun {
 protected:
  TourneyBusts() { balance = 1000; }
  ~TourneyBusts() override { SysVars::CallbackTourneyKnockout->SetDefault(); }

  // The seated players of the table, in seat order.
  static std::vector<TTourneyPlayer*> Seated(ScriptTable& table) {
    std::vector<TTourneyPlayer*> list;
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s)) list.push_back(p);
    return list;
  }
  static TTournament::Finish FinishOf(TTournament* t, const std::string& name) {
    for (const auto& f : t->Finishers())
      if (f.Player == name) return f;
    return {};
  }
  // Waits until the script's hand has run its bust sequence.
  static void WaitDone(const std::atomic<bool>& done) { TourneyWorld::WaitFor([&] { return done.load(); }); }
};

struct Seen {
  std::string a, b, c, d, e;
  int koCount = 0;
  TMoney bounties, ownBounty;
};

TEST_F(TourneyBusts, TwoPlayersBustInOneHandByTheSameWinnerWhoTakesBothBounties) {
  SysVars::CallbackTourneyKnockout->SetsValue("Yes");
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        seen.b = p[1]->Player();
        seen.c = p[2]->Player();
        p[0]->Chips = 0, p[0]->LastChips = 300, p[0]->Pots = 1;
        p[1]->Chips = 0, p[1]->LastChips = 500, p[1]->Pots = 2;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = eliminator[2] = seen.c;
        table.Busts(eliminator);
        seen.koCount = p[2]->KOCount;
        seen.bounties = p[2]->Bounties;
        seen.ownBounty = p[2]->OwnBounty;
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  EXPECT_EQ(FinishOf(t, seen.a).Place, 4) << "fewer chips at the start of the hand: the lower place";
  EXPECT_EQ(FinishOf(t, seen.b).Place, 3);
  EXPECT_EQ(FinishOf(t, seen.a).KO, seen.c);
  EXPECT_EQ(FinishOf(t, seen.b).KO, seen.c);
  EXPECT_EQ(seen.koCount, 2);
  EXPECT_EQ(seen.bounties, TMoney::FromUnits(10)) << "half of each progressive bounty in cash";
  EXPECT_EQ(seen.ownBounty, TMoney::FromUnits(20)) << "the other halves on his own head";
  EXPECT_EQ(TourneyWorld::Balance(seen.c), TMoney::FromUnits(1000 - 21 + 10));
  std::vector<std::string> knockouts;
  for (const std::string& record : TourneyWorld::Callbacks())
    if (record.find("Event=TourneyKnockout") != std::string::npos) knockouts.push_back(record);
  ASSERT_EQ(knockouts.size(), 2u);
  EXPECT_NE(knockouts[0].find("Player=" + seen.a + "\rPlace=4\rBounty=" + seen.c), std::string::npos) << knockouts[0];
  EXPECT_NE(knockouts[1].find("Player=" + seen.b + "\rPlace=3"), std::string::npos) << "worst place first";
}

TEST_F(TourneyBusts, AProgressiveBountyPaysHalfRoundedToTheUnitAndTheRestGrowsTheWinnersBounty) {
  // A (own bounty 10) knocks out B (own bounty 15): 7 in cash, A's own bounty grows by 8 to 18.
  Seen seen;
  std::atomic<bool> done{false};
  Start(
      2 * 2, 2,
      [&](ScriptTable& table, int hand) {
        if (hand != 1 || table.TableNum() != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        p[1]->OwnBounty = TMoney::FromUnits(15);
        p[1]->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        seen.bounties = p[0]->Bounties;
        seen.ownBounty = p[0]->OwnBounty;
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}, {"PayoutFractions", "No"}});
  WaitDone(done);
  EXPECT_EQ(seen.bounties, TMoney::FromUnits(7));
  EXPECT_EQ(seen.ownBounty, TMoney::FromUnits(18));
}

TEST_F(TourneyBusts, AResignedPlayerLeavesAfterTheHandAndTheHouseKeepsHisBountyOnRecord) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        table.ProcessResign(seen.a);
        table.Busts({});
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  const TTournament::Finish f = FinishOf(t, seen.a);
  EXPECT_EQ(f.KO, "[resigned]");
  EXPECT_EQ(f.Place, 4);
  EXPECT_EQ(t->BountiesKept(), TMoney::FromUnits(10)) << "paid to nobody, never lost: kept with a record";
  EXPECT_EQ(TourneyWorld::Balance(seen.a), TMoney::FromUnits(1000 - 21));
}

TEST_F(TourneyBusts, TheLastPlayerWinsThePoolAndHisOwnBountyInPlaceOne) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      2, 2,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        seen.b = p[1]->Player();
        p[1]->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsResetting; });
  const TTournament::Finish w = FinishOf(t, seen.a), l = FinishOf(t, seen.b);
  EXPECT_EQ(w.Place, 1);
  EXPECT_EQ(w.KO, seen.a) << "he collects his own bounty";
  EXPECT_EQ(w.KOCount, 2);
  EXPECT_EQ(w.Winnings, TMoney::FromUnits(20)) << "the pool of two entries less their bounties";
  EXPECT_EQ(w.Bounties, TMoney::FromUnits(20)) << "5 in cash for the knockout and his own bounty grown to 15";
  EXPECT_EQ(l.Place, 2);
  EXPECT_EQ(TourneyWorld::Balance(seen.a), TMoney::FromUnits(1000 - 21 + 20 + 20));
  EXPECT_EQ(TourneyWorld::Total(), total) << "players plus house as before";
}

TEST_F(TourneyBusts, AnEqualAutomaticChopEndsItWithThreeLeftEachKeepingHisOwnBounty) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player(), seen.b = p[1]->Player(), seen.c = p[2]->Player(), seen.d = p[3]->Player();
        p[0]->Chips = 0;
        p[1]->Chips = 100, p[2]->Chips = 300, p[3]->Chips = 200;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.b;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "11"}, {"Bounty", "1"}, {"AutoChop", "Equal"}, {"Payout", "2-4, 33.33, 33.33, 33.34"},
       {"PayoutFractions", "No"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0; });
  EXPECT_EQ(t->ChopCount(), 3);
  EXPECT_EQ(FinishOf(t, seen.c).Place, 1) << "the largest stack";
  EXPECT_EQ(FinishOf(t, seen.d).Place, 2);
  EXPECT_EQ(FinishOf(t, seen.b).Place, 3);
  EXPECT_EQ(FinishOf(t, seen.a).Place, 4);
  EXPECT_EQ(FinishOf(t, seen.c).Winnings, TMoney::FromUnits(14)) << "the remainder's unit to first place";
  EXPECT_EQ(FinishOf(t, seen.d).Winnings, TMoney::FromUnits(13));
  EXPECT_EQ(FinishOf(t, seen.b).Winnings, TMoney::FromUnits(13));
  for (const std::string& name : {seen.c, seen.d}) EXPECT_EQ(FinishOf(t, name).KO, name) << "his own bounty";
  EXPECT_EQ(FinishOf(t, seen.b).Bounties, TMoney::FromUnits(2)) << "the knockout's and his own";
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(TourneyBusts, AFiftyFiftyChopSharesHalfThePrizesByPlaceAndHalfByChips) {
  // Prizes 100, 100, 100, 125, 75: three equal top prizes. Two bust, then the three left chop with
  // 6000, 3000 and 1000 chips: 65, 95 and the rest, 140.
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      5, 5,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[2]->Player(), seen.b = p[3]->Player(), seen.c = p[4]->Player();
        p[0]->Chips = p[1]->Chips = 0;
        p[0]->LastChips = 10, p[1]->LastChips = 20;
        p[2]->Chips = 6000, p[3]->Chips = 3000, p[4]->Chips = 1000;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "100"}, {"AutoChop", "50/50"}, {"Payout", "2-10, 20.00, 20.00, 20.00, 25.00, 15.00"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0; });
  EXPECT_EQ(FinishOf(t, seen.c).Winnings, TMoney::FromUnits(65));
  EXPECT_EQ(FinishOf(t, seen.b).Winnings, TMoney::FromUnits(95));
  EXPECT_EQ(FinishOf(t, seen.a).Winnings, TMoney::FromUnits(140));
  TMoney paid;
  for (const auto& f : t->Finishers()) paid += f.Winnings;
  EXPECT_EQ(paid, t->PrizePool());
  EXPECT_EQ(TourneyWorld::Total(), total);
}

// A table whose shuffle puts the test's cards on top of the deck, the rest following in order. At
// its second shuffle it notes where each player sat in the first hand (LastPosition) and holds
// until the test has looked.
class DeckTourneyTable : public TTourneyTable {
 public:
  // top: the owner's cards, set before the first hand.
  DeckTourneyTable(TTournament& owner, int n, const std::vector<int>& top) : TTourneyTable(owner, n), top_(top) {}
  ~DeckTourneyTable() override {
    // The thread shuffles through this class: it ends before this part of the object goes.
    StopThread();
    JoinThread(60000);
  }
  std::map<std::string, int> FirstHandPositions() {
    std::lock_guard g(lock_);
    return positions_;
  }
  std::map<std::string, int> SeatsAfterFirstHand() {
    std::lock_guard g(lock_);
    return seats_;
  }
  std::atomic<bool> Release{false};

 protected:
  int64_t ShuffleHand() override {
    if (++shuffles_ == 2) {
      std::lock_guard g(lock_);
      for (int s = 1; s <= Seats(); ++s)
        if (TTourneyPlayer* p = SeatPlayer(s)) {
          positions_[p->Player()] = p->LastPosition;
          seats_[p->Player()] = s;
        }
    }
    while (shuffles_ == 2 && !Release && !Closing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t serial = TTourneyTable::ShuffleHand();
    PutOnTop(Deck, top_);
    return serial;
  }

 private:
  const std::vector<int>& top_;
  int shuffles_ = 0;
  std::mutex lock_;
  std::map<std::string, int> positions_, seats_;
};

class DeckTournament : public TTournament {
 public:
  using TTournament::TTournament;
  ~DeckTournament() override { Shutdown(); }
  std::vector<int> Top;  // set before the first hand

 protected:
  std::unique_ptr<TTourneyTable> MakeTable(int n) override { return std::make_unique<DeckTourneyTable>(*this, n, Top); }
};

// A bot going all in at every turn for each name, registered to the tournament of one table.
std::vector<std::unique_ptr<RingBot>> AllInBotsRegister(TTournament* t, const std::vector<std::string>& names,
                                                        uint64_t seed) {
  const std::string id = t->GameID();
  const RingBot::Route route = [t, id](std::string_view table) -> RingGameBase* {
    std::string tournament;
    int number = 0;
    SplitTourneyTableName(table, tournament, number);
    return tournament == id && number == 1 ? t->Table(1) : nullptr;
  };
  std::vector<std::unique_ptr<RingBot>> bots;
  std::vector<std::string> records;
  for (size_t i = 0; i < names.size(); ++i) {
    bots.push_back(std::make_unique<RingBot>(route, names[i], seed + i, RingBot::Style::AllIn));
    records.push_back("Command=Register|Player=" + names[i] + "|Notify=No");
  }
  TourneyWorld::Run(t, records);
  return bots;
}

// The fast clock and the bots' routes for the tests of one table of all-in bots.
class TourneySplitPot : public ::testing::Test {
 protected:
  // Fast, but slow enough that no bot's turn runs out on a busy machine.
  void SetUp() override {
    SetClockSpeed(20);
    RingBot::Install();
  }
  void TearDown() override {
    RingBot::Uninstall();
    SetClockSpeed(1);
  }
};

// A tournament of one table of three that the test deals to, played by all-in bots: three accounts
// of 1,000 in a world of their own, and the total of players and house before it begins.
class AllInTable {
 public:
  explicit AllInTable(const std::string& id) : id_(id) {
    for (int i = 1; i <= 3; ++i) {
      names_.push_back(id + "p" + std::to_string(i));
      world_.AddAccount(names_.back(), 1000);
    }
    before_ = TourneyWorld::Total();
  }
  // Puts the tournament online with the deck's top cards and the bots registered; null when its
  // table is not the test's.
  DeckTourneyTable* Start(const std::vector<std::pair<std::string, std::string>>& settings, const std::vector<int>& top,
                          uint64_t seed) {
    t_ = world_.Online<DeckTournament>(id_, settings);
    t_->Top = top;
    bots_ = AllInBotsRegister(t_, names_, seed);
    table_ = dynamic_cast<DeckTourneyTable*>(t_->Table(1));
    return table_;
  }
  // The player who finished third (Place 0 when none has).
  TTournament::Finish Busted() const {
    TTournament::Finish busted;
    for (const auto& f : t_->Finishers())
      if (f.Place == 3) busted = f;
    return busted;
  }
  // Lets the held table play on, stops the tournament and checks that no money came or went.
  void Close() {
    table_->Release = true;
    t_->StopGame("test");
    EXPECT_TRUE(t_->WaitClosed(60000));
    bots_.clear();
    EXPECT_EQ(TourneyWorld::Total(), before_) << "players plus house as before";
  }

 private:
  CapturedLog log_;
  TourneyWorld world_;
  std::string id_;
  std::vector<std::string> names_;
  TMoney before_;
  DeckTournament* t_ = nullptr;
  std::vector<std::unique_ptr<RingBot>> bots_;
  DeckTourneyTable* table_ = nullptr;
};

// Three bots all in on the first hand from equal stacks: two of them split the pot with the same
// straight, the third busts. The hole cards go round from the seat after the button, so the first
// dealt sits latest in position order (LastPosition 3), the button earliest (1).
TEST_F(TourneySplitPot, TheBustedPlayersBountyGoesToTheSplitWinnerLatestInPositionOrder) {
  struct Case {
    std::array<int, 2> winners;  // by deal order: 0 the seat after the button, 2 the button
  };
  const Case cases[] = {{{0, 1}}, {{1, 2}}, {{0, 2}}};
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE("winners dealt " + std::to_string(c.winners[0]) + " and " + std::to_string(c.winners[1]));
    AllInTable run("Split" + std::to_string(n));
    // The straight to the ace for the two winners, ace high for the loser.
    const char* straights[] = {"Jh Tc", "Jd Th"};
    std::array<std::vector<int>, 3> hole;
    int loser = 0, next = 0;
    for (int d = 0; d < 3; ++d) {
      const bool wins = d == c.winners[0] || d == c.winners[1];
      if (!wins) loser = d;
      hole[static_cast<size_t>(d)] = CardCodes(wins ? straights[next++] : "3c 4d");
    }
    std::vector<int> top;
    for (int round = 0; round < 2; ++round)
      for (int d = 0; d < 3; ++d) top.push_back(hole[static_cast<size_t>(d)][static_cast<size_t>(round)]);
    for (int card : CardCodes("As Ks Qd 7h 2c")) top.push_back(card);
    auto* table = run.Start({{"Seats", "3"}, {"MaxEntrants", "3"}, {"StartFull", "Yes"}, {"StartingChips", "300"},
                             {"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}, {"Blinds", "10/20/0"},
                             {"TurnClock", "120"}},
                            top, 45);
    ASSERT_NE(table, nullptr);
    std::map<std::string, int> positions;
    TourneyWorld::WaitFor([&] { return !(positions = table->FirstHandPositions()).empty(); });
    const TTournament::Finish busted = run.Busted();
    ASSERT_EQ(busted.Place, 3) << "one player busted in the first hand";
    ASSERT_EQ(positions.count(busted.Player), 0u);
    // The two left split the pot; the loser's position is the one they do not hold.
    int sum = 0;
    std::string latest;
    for (const auto& [name, position] : positions) {
      sum += position;
      if (latest.empty() || position > positions[latest]) latest = name;
    }
    EXPECT_EQ(6 - sum, 3 - loser) << "the loser sat where the deck dealt him the losing cards";
    EXPECT_EQ(busted.KO, latest) << "of the two pot winners, the one latest in position order";
    for (const auto& [name, position] : positions)
      EXPECT_EQ(TourneyWorld::Balance(name), TMoney::FromUnits(1000 - 21 + (name == latest ? 5 : 0)))
          << name << ": half the progressive bounty in cash to the eliminator alone";
    run.Close();
  }
}

// Stud has no button: the seat before the bring-in (the lowest card showing) is latest in position
// order. Three bots all in from 10 chips; the two at the seats beside the bring-in split the pot with
// the same straight, the bring-in busts. Stud deals each street round from seat 1.
TEST_F(TourneySplitPot, InStudTheWinnerAtTheSeatBeforeTheBringInTakesTheBounty) {
  for (int loser = 1; loser <= 3; ++loser) {
    SCOPED_TRACE("the bring-in at seat " + std::to_string(loser));
    AllInTable run("Stud" + std::to_string(loser));
    // Seven cards each, street by street: two down, the up card of third street, ..., one down.
    const char* straights[] = {"9c Tc Jd Qh Kc 2d 3d", "9d Td Jh Qs Kd 2h 3h"};
    std::array<std::vector<int>, 3> cards;
    int next = 0;
    for (int seat = 1; seat <= 3; ++seat)
      cards[static_cast<size_t>(seat - 1)] = CardCodes(seat == loser ? "4c 6h 7s 8h Ah 2c 3c" : straights[next++]);
    std::vector<int> top;
    for (int street = 0; street < 7; ++street)
      for (int seat = 1; seat <= 3; ++seat) top.push_back(cards[static_cast<size_t>(seat - 1)][static_cast<size_t>(street)]);
    auto* table = run.Start({{"Seats", "3"}, {"MaxEntrants", "3"}, {"StartFull", "Yes"}, {"StartingChips", "10"},
                             {"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}, {"GameType", "Limit Stud"},
                             {"Blinds", "10/20/2"}, {"TurnClock", "120"}},
                            top, 77);
    ASSERT_NE(table, nullptr);
    std::map<std::string, int> seats;
    TourneyWorld::WaitFor([&] { return !(seats = table->SeatsAfterFirstHand()).empty(); });
    const TTournament::Finish busted = run.Busted();
    ASSERT_EQ(busted.Place, 3) << "the bring-in busted in the first hand";
    ASSERT_EQ(seats.size(), 2u);
    std::string before_bring_in;
    for (const auto& [name, seat] : seats)
      if (seat == (loser == 1 ? 3 : loser - 1)) before_bring_in = name;
    EXPECT_EQ(seats.count(busted.Player), 0u);
    EXPECT_EQ(busted.KO, before_bring_in);
    run.Close();
  }
}

// A run whose tables end their hands within a second of the stop.
class QuickCloseTournament : public ScriptTournament {
 public:
  using ScriptTournament::ScriptTournament;

 protected:
  uint32_t TableCloseMs() override { return 1000; }
};

// A bounty tournament of four is stopped (or ended) while its table is in the first hand; the hand then ends
// with a bust and its bounty. The hand ends when the table is told to stop, or (stuck) only after
// the run has settled its players. Either way the run never pays out more than it took: the bounty
// is paid by the table or shared out by the settlement, never both.
class TourneyStopBusts : public TourneyBusts {
 protected:
  template <class T>
  void StopInTheMiddleOfAHand(bool stuck) {
    const TMoney house = HouseAccounts->Balance(THouseAccount::Tourney, true);
    std::atomic<bool> inHand{false}, done{false};
    T* t = Start<T>(
        4, 4,
        [&, stuck](ScriptTable& table, int hand) {
          if (hand != 1) return;
          inHand = true;
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while ((stuck || !table.StopAsked()) && table.Owner().PlayersRemaining() > 0 &&
                 std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          const auto p = Seated(table);
          p[0]->Chips = 0, p[0]->LastChips = 300, p[0]->Pots = 1;
          std::array<std::string, 10> eliminator{};
          eliminator[1] = p[1]->Player();
          table.Busts(eliminator);
          done = true;
        },
        {{"Bounty", "2"}, {"ResetSeconds", "999999"}});
    TourneyWorld::WaitFor([&] { return inHand.load(); });
    if (stuck) {
      // The run ends as a table ends it, into a long reset pause: its players stay on record while
      // the stuck table goes on.
      ASSERT_TRUE(t->ChangeGameStatus({tsPlaying}, tsResetting));
    } else {
      t->StopGame("test");
      ASSERT_TRUE(t->WaitClosed(60000));
    }
    TourneyWorld::WaitFor([&] { return done.load(); });
    EXPECT_GE(HouseAccounts->Balance(THouseAccount::Tourney, true), house) << "the run paid out more than it took";
    EXPECT_EQ(TourneyWorld::Total(), total);
  }
};

TEST_F(TourneyStopBusts, AStopInTheMiddleOfAHandPaysEachBountyOnceWhenTheTableEndsItsHand) {
  StopInTheMiddleOfAHand<ScriptTournament>(false);
  EXPECT_FALSE(log.HasError("Error closing table"));
}

TEST_F(TourneyStopBusts, AStopInTheMiddleOfAHandPaysEachBountyOnceWhenTheTableIsStuckPastTheSettlement) {
  StopInTheMiddleOfAHand<QuickCloseTournament>(true);
  EXPECT_TRUE(log.HasError("Error closing table 1 of Cup"));
}

// A table stuck in its hand past the stop (the close gives up waiting for it) still holds its
// seats' players when it goes on: neither the close nor the deletion of the tournament may free
// them under it. The hand then reads and writes its players as a hand's end does; under the
// address checker a freed player shows. A deletion waits for the table's thread.
class StuckTableClose : public TourneyStopBusts {
 protected:
  void CloseWhileStuck(bool deleteIt) {
    std::atomic<bool> inHand{false}, release{false}, done{false};
    std::atomic<int64_t> seen{0};
    QuickCloseTournament* t = Start<QuickCloseTournament>(4, 4, [&](ScriptTable& table, int hand) {
      if (hand != 1) return;
      const auto p = Seated(table);
      inHand = true;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!release.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int64_t sum = 0;
      for (TTourneyPlayer* q : p) {
        q->LastChips = q->Chips;
        sum += q->Chips + static_cast<int64_t>(q->Player().size());
      }
      for (int s = 1; s <= table.Seats(); ++s)
        if (TTourneyPlayer* q = table.SeatPlayer(s)) sum += q->Chips;
      seen = sum;
      done = true;
    });
    TourneyWorld::WaitFor([&] { return inHand.load(); });
    t->StopGame("test");
    ASSERT_TRUE(t->WaitClosed(60000));
    EXPECT_TRUE(log.HasError("Error closing table 1 of Cup")) << "the close gave up on the stuck table";
    if (deleteIt) {
      // Once the tournament's thread has let it go, the deletion runs here and waits for the table.
      TourneyWorld::WaitFor([&] { return t->GetAccessCount() == 0; });
      std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release = true;
      });
      EXPECT_TRUE(TournamentList->RemoveKey("Cup"));
      later.join();
      EXPECT_TRUE(done.load()) << "the deletion waited for the table's thread";
    } else {
      release = true;
      TourneyWorld::WaitFor([&] { return done.load(); });
    }
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(TourneyWorld::Total(), total) << "every stake refunded by the stop";
  }
};

TEST_F(StuckTableClose, AClosedTournamentKeepsThePlayersOfATableStuckInItsHand) { CloseWhileStuck(false); }

TEST_F(StuckTableClose, ADeletedTournamentWaitsForATableStuckInItsHandBeforeItsPlayersGo) { CloseWhileStuck(true); }

// What each player was last offered at a table: "Buttons:" with his buttons, or "Clear". The tap
// runs on the table's thread.
struct LastOffers {
  std::mutex lock;
  std::map<std::string, std::string> last;
  std::map<std::string, bool> readySeen;
};
LastOffers lastOffers;

void LastOfferTap(const std::string& player, const TPacket& lines) {
  const TPacket packet = ParseJsonObject(lines.Json());
  const std::string command = packet.Value("Command");
  if (command != "Buttons" && command != "Clear") return;
  std::lock_guard g(lastOffers.lock);
  std::string& last = lastOffers.last[player];
  last = command;
  if (command == "Buttons")
    for (const char* b : {"Button1", "Button2", "Button3", "Button4"}) {
      last += ":" + packet.Value(b);
      if (packet.Value(b) == "Ready") lastOffers.readySeen[player] = true;
    }
}

class LeftSeatOffers : public TourneyBusts {
 protected:
  LeftSeatOffers() {
    std::lock_guard g(lastOffers.lock);
    lastOffers.last.clear();
    lastOffers.readySeen.clear();
    SetPlayerPacketTap(&LastOfferTap);
  }
  ~LeftSeatOffers() override { SetPlayerPacketTap(nullptr); }
  static std::pair<bool, std::string> OfferOf(const std::string& name) {
    std::lock_guard g(lastOffers.lock);
    return {lastOffers.readySeen[name], lastOffers.last[name]};
  }
};

// Everybody sits out at the start with a "Ready" button; a player who leaves his seat before he
// clicks it (busted while sitting out, or removed as a no-show) must not keep it on his table view.
TEST_F(LeftSeatOffers, AReadyButtonIsTakenBackWhenItsPlayerBustsOrIsRemovedAsANoShow) {
  std::string busted;
  std::atomic<bool> done{false};
  Start(4, 4, [&](ScriptTable& table, int hand) {
    if (hand != 1) return;
    const auto p = Seated(table);
    busted = p[0]->Player();
    p[0]->Chips = 0;
    p[1]->Chips += 1500;
    std::array<std::string, 10> eliminator{};
    eliminator[1] = p[1]->Player();
    table.Busts(eliminator);
    done = true;
  });
  WaitDone(done);
  EXPECT_EQ(OfferOf(busted), std::make_pair(true, std::string("Clear"))) << busted;
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(LeftSeatOffers, ANoShowRemovedFromHisSeatIsOfferedNothingMore) {
  ScriptTournament* t = Start(4, 4, nullptr, {{"NoShowMinutes", "1"}});
  // Refunded, and then (once the refunds are stored) their seats cleared.
  auto cleared = [&] {
    for (int i = 1; i <= 4; ++i)
      if (OfferOf("p" + std::to_string(i)) != std::make_pair(true, std::string("Clear"))) return false;
    return true;
  };
  TourneyWorld::WaitFor([&] {
    const auto finished = t->Finishers();
    return finished.size() == 4 &&
           std::all_of(finished.begin(), finished.end(), [](const auto& f) { return f.PaidChips.IsZero(); }) &&
           cleared();
  });
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "p" + std::to_string(i);
    EXPECT_EQ(OfferOf(name), std::make_pair(true, std::string("Clear"))) << name;
  }
  EXPECT_EQ(TourneyWorld::Total(), total);
}

}  // namespace
