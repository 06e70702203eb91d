// Player-agreed chops at the final table: every seated player ticks the box, the table offers each
// his share by the Independent Chip Model and pauses; all accept and the tournament ends with the
// shares paid, a decline or silence closes the offer after ChopSeconds and it comes again before
// the next hand, no offer is made while two tables play, and a stop during an offer is kept. The
// players answer through the table's command queue when their offer packet goes out.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sessions/PlayerPackets.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/ScriptTournament.h"

namespace {

// What the players answer, and what they were sent (the packet tap runs on the table's thread).
struct Answers {
  std::mutex lock;
  ScriptTournament* tournament = nullptr;
  // Per offer (from 0) per player: "Accept", "Decline" or "" (no answer).
  std::vector<std::map<std::string, std::string>> plan;
  int offers = 0, hides = 0;
  std::string firstChop;  // the share offered to the largest stack in the last offer
  std::atomic<int> offersSeen{0};
};
Answers answers;

void OfferTap(const std::string& player, const TPacket& lines) {
  const TPacket packet = ParseJsonObject(lines.Json());
  if (packet.Value("Command") != "ICMChopCalc") return;
  std::lock_guard g(answers.lock);
  if (packet.Value("Show") == "No") {
    ++answers.hides;
    return;
  }
  const std::vector<std::string> names = ParseJsonArray(packet.Value("Players"));
  const std::vector<std::string> chops = ParseJsonArray(packet.Value("Chops"));
  if (!chops.empty()) answers.firstChop = chops.front();
  // The first player's packet opens a new offer.
  if (!names.empty() && names.front() == player) ++answers.offers, ++answers.offersSeen;
  const size_t offer = static_cast<size_t>(answers.offers - 1);
  if (offer >= answers.plan.size() || !answers.tournament) return;
  const std::string reply = answers.plan[offer][player];
  if (reply.empty()) return;
  const int n = std::stoi(packet.Value("Table").substr(packet.Value("Table").rfind(' ') + 1));
  answers.tournament->Table(n)->QueueAdd("Command=ICMChopSelect|Player=" + player + "|Select=" + reply);
}

class TourneyChops : public ScriptedRun {
 protected:
  TourneyChops() {
    balance = 1000;
    std::lock_guard g(answers.lock);
    answers.tournament = nullptr;
    answers.plan.clear();
    answers.offers = answers.hides = 0;
    answers.firstChop.clear();
    answers.offersSeen = 0;
    SetPlayerPacketTap(&OfferTap);
  }
  ~TourneyChops() override {
    SetPlayerPacketTap(nullptr);
    SysVars::ChopSeconds->SetDefault();
  }
  ScriptTournament* StartChop(int players, int seats, std::function<void(ScriptTable&, int)> script,
                              std::vector<std::map<std::string, std::string>> plan) {
    {
      std::lock_guard g(answers.lock);
      answers.plan = std::move(plan);
    }
    ScriptTournament* t = Start(players, seats, std::move(script),
                                {{"BuyIn", "100"}, {"PlayerChopMax", std::to_string(seats)},
                                 {"Payout", "2-10, 50.00, 30.00, 20.00"}, {"PayoutFractions", "No"}});
    std::lock_guard g(answers.lock);
    answers.tournament = t;
    return t;
  }
  // At the first hand: stacks 5000, 3000 and 2000 in seat order, every box ticked.
  static void TickAll(ScriptTable& table, int hand) {
    if (hand != 1) return;
    const int stacks[] = {5000, 3000, 2000};
    int k = 0;
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s)) {
        p->Chips = p->LastChips = k < 3 ? stacks[k] : 1000;
        ++k;
        table.ProcessICMChop(p->Player(), "yes");
      }
  }
  static TTournament::Finish FinishOf(TTournament* t, const std::string& name) {
    for (const auto& f : t->Finishers())
      if (f.Player == name) return f;
    return {};
  }
};

TEST_F(TourneyChops, AllAcceptAndEachIsPaidHisShareWithTheMoneyKept) {
  // Prizes 150, 90 and 60 over 5000, 3000 and 2000 chips: 98.25 and 86.57 round to 98 and 87,
  // and the largest stack takes the rest, 115.
  ScriptTournament* t = StartChop(3, 3, TickAll, {{{"p1", "Accept"}, {"p2", "Accept"}, {"p3", "Accept"}}});
  TourneyWorld::WaitFor([&] { return t->Finishers().size() == 3; });
  EXPECT_TRUE(t->ICMChopAccepted());
  TMoney paid;
  std::map<int, TMoney> byPlace;
  for (const auto& f : t->Finishers()) {
    paid += f.Winnings;
    byPlace[f.Place] = f.Winnings;
  }
  EXPECT_EQ(byPlace[1], TMoney::FromUnits(115));
  EXPECT_EQ(byPlace[2], TMoney::FromUnits(98));
  EXPECT_EQ(byPlace[3], TMoney::FromUnits(87));
  EXPECT_EQ(paid, t->PrizePool()) << "the shares are the prizes offered";
  {
    std::lock_guard g(answers.lock);
    EXPECT_EQ(answers.offers, 1);
    EXPECT_EQ(answers.hides, 0);
    EXPECT_EQ(answers.firstChop, "115") << "the largest stack is listed first";
  }
  // The last payment may still be on its way: every unit arrives, or the wait fails.
  TourneyWorld::WaitFor([&] { return TourneyWorld::Total() == total; });
  EXPECT_TRUE(t->Broken.empty());
}

TEST_F(TourneyChops, ADeclineOrSilenceClosesTheOfferAfterChopSecondsAndItComesAgain) {
  SysVars::ChopSeconds->SetsValue("10");
  // First offer: one accepts, one declines, one says nothing; the second: all accept.
  ScriptTournament* t = StartChop(3, 3, TickAll,
                                  {{{"p1", "Accept"}, {"p2", "Decline"}, {"p3", ""}},
                                   {{"p1", "Accept"}, {"p2", "Accept"}, {"p3", "Accept"}}});
  TourneyWorld::WaitFor([&] { return t->Finishers().size() == 3; });
  {
    std::lock_guard g(answers.lock);
    EXPECT_EQ(answers.offers, 2) << "the boxes stayed ticked: offered again before the next hand";
    EXPECT_EQ(answers.hides, 3) << "the closed offer is hidden from its three players";
  }
  TMoney paid;
  for (const auto& f : t->Finishers()) paid += f.Winnings;
  EXPECT_EQ(paid, t->PrizePool());
  TourneyWorld::WaitFor([&] { return TourneyWorld::Total() == total; });
}

TEST_F(TourneyChops, NoOfferWhileTwoTablesPlay) {
  // Six players at two tables of three: a table's three are not all the players still in, so no
  // chop is computed for them, however the boxes stand.
  ScriptTournament* t = StartChop(6, 3, nullptr, {});
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying && t->TablesRemaining() == 2; });
  std::vector<TTourneyPlayer*> three;
  for (int s = 1; s <= t->Table(1)->Seats(); ++s)
    if (TTourneyPlayer* p = t->Table(1)->SeatPlayer(s)) three.push_back(p);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_FALSE(t->ICMChopCalc(t->Table(1)->GetTableID(), three));
  EXPECT_FALSE(t->CheckICMChop()) << "six remaining, PlayerChopMax 3";
  EXPECT_EQ(answers.offersSeen.load(), 0);
}

TEST_F(TourneyChops, AStopDuringAnOfferIsKept) {
  SysVars::ChopSeconds->SetsValue("3600");
  ScriptTournament* t = StartChop(3, 3, TickAll, {{{"p1", "Accept"}}});
  TourneyWorld::WaitFor([&] { return answers.offersSeen.load() == 1; });
  EXPECT_EQ(t->GameStatus(), tsPaused) << "the offer pauses the tournament";
  t->StopGame("test");
  EXPECT_TRUE(t->WaitClosed(60000)) << "the offer ends with the stop, and the stop is not undone";
  EXPECT_EQ(t->GameStatus(), tsClosed);
  EXPECT_FALSE(t->ICMChopAccepted());
  EXPECT_EQ(TourneyWorld::Total(), total);
}

}  // namespace
