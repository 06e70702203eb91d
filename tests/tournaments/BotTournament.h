#pragma once
// A tournament played to its end by bots on the fast clock: every entrant has an account and a bot
// that answers at whichever table he sits (balancing moves him), plays at random with many all-ins,
// and clicks "Ready" when he sits out. After the run: the finishing places, the money of the run
// and the ledger (players plus house exactly as before, in the tournament's currency).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/TextHelpers.h"
#include "settings/StructureTexts.h"
#include "support/CapturedLog.h"
#include "support/RingBot.h"
#include "tournaments/TourneyWorld.h"

struct BotTourneyTerms {
  int Players = 20;
  int Seats = 10;
  std::string BuyIn = "10", EntryFee = "1", Bounty = "0";
  bool PKO = false;
  bool Fractions = false;
  bool Shootout = false;
  std::string AutoChop = "No";
  std::string Payout;  // empty: the default structure
  std::string PrizeBonus = "0", MultiplyBonus = "No";
  int StartingChips = 300;
  uint64_t Seed = 1;
  double Speed = 1e5;
  // Seconds of real time the run may take.
  int Seconds = 600;
};

struct BotTourneyResult {
  std::vector<TTournament::Finish> Finishers;
  TMoney Pool, Winnings, BountiesPaid, BountiesKept, BountiesCollected;
  int Places = 0;
  int64_t Hands = 0;
  double Seconds = 0;
  bool Ended = false;
};

// The run's results, taken when its reset pause ends: on the fast clock the pause is over in a few
// real milliseconds, and the close that follows the last run empties the lists. A test polling for
// the pause could miss it on a busy machine and wait out its whole time.
class BotRunTournament : public TTournament {
 public:
  using TTournament::TTournament;
  ~BotRunTournament() override { Shutdown(); }
  void SetGameStatus(TTrnyStatus v) override {
    // Called under the write lock, which the getters may take again.
    if (v != tsResetting && GameStatus() == tsResetting && PlayersRemaining() == 0 && !Ended.load()) {
      EndFinishers = Finishers();
      EndPool = PrizePool();
      EndPlaces = PrizePlaces();
      EndBountiesKept = BountiesKept();
      Ended.store(true);
    }
    TTournament::SetGameStatus(v);
  }
  std::atomic<bool> Ended{false};
  // Read once Ended is set.
  std::vector<TTournament::Finish> EndFinishers;
  TMoney EndPool, EndBountiesKept;
  int EndPlaces = 0;
};

// Plays the tournament in the world; the world's accounts get names "b1" ... "bN".
inline BotTourneyResult PlayBotTournament(TourneyWorld& w, const BotTourneyTerms& terms,
                                          std::vector<std::pair<std::string, std::string>> more = {}) {
  BotTourneyResult r;
  SetClockSpeed(terms.Speed);
  std::vector<std::string> players;
  for (int i = 1; i <= terms.Players; ++i) {
    players.push_back("b" + std::to_string(i));
    w.AddAccount(players.back(), 1000);
  }
  const TMoney before = TourneyWorld::Total();
  std::vector<std::pair<std::string, std::string>> settings = {
      {"Seats", std::to_string(terms.Seats)},
      {"MaxEntrants", std::to_string(terms.Players)},
      {"StartFull", "Yes"},
      {"BuyIn", terms.BuyIn},
      {"EntryFee", terms.EntryFee},
      {"Bounty", terms.Bounty},
      {"PKOBounty", terms.PKO ? "Yes" : "No"},
      {"PayoutFractions", terms.Fractions ? "Yes" : "No"},
      {"Shootout", terms.Shootout ? "Yes" : "No"},
      {"AutoChop", terms.AutoChop},
      {"PrizeBonus", terms.PrizeBonus},
      {"MultiplyBonus", terms.MultiplyBonus},
      {"StartingChips", std::to_string(terms.StartingChips)},
      {"Blinds", "10/20/0, 20/40/5, 40/80/10, 80/160/20, 150/300/30, 300/600/50, 600/1200/100, "
                 "1200/2400/200, 2500/5000/500, 5000/10000/1000, 10000/20000/2000, 20000/40000/4000"},
      {"LevelDuration", "1"},
      {"MaxRuns", "1"},
      {"ResetSeconds", "3600"},
      {"TurnClock", "30"},
  };
  if (!terms.Payout.empty()) settings.push_back({"Payout", terms.Payout});
  for (auto& kv : more) settings.push_back(std::move(kv));
  BotRunTournament* t = w.Online<BotRunTournament>("Bots", settings);
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  // The tables stay the tournament's for its life: each is looked up once, then read without a lock.
  auto known = std::make_shared<std::array<std::atomic<RingGameBase*>, 101>>();
  const RingBot::Route route = [t, known](std::string_view id) -> RingGameBase* {
    std::string tournament;
    int number = 0;
    SplitTourneyTableName(id, tournament, number);
    if (tournament != "Bots" || number < 1 || number > 100) return nullptr;
    auto& slot = (*known)[static_cast<size_t>(number)];
    RingGameBase* table = slot.load(std::memory_order_acquire);
    if (!table) slot.store(table = t->Table(number), std::memory_order_release);
    return table;
  };
  for (size_t i = 0; i < players.size(); ++i)
    bots.push_back(std::make_unique<RingBot>(route, players[i], terms.Seed * 1000 + i, RingBot::Style::Random));
  std::vector<std::string> records;
  for (const std::string& p : players) records.push_back("Command=Register|Player=" + p + "|Notify=No");
  TourneyWorld::Run(t, records);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(terms.Seconds);
  // The run ends with every place given and its reset pause over (the last run then closes).
  while (std::chrono::steady_clock::now() < deadline) {
    if (t->Ended.load()) {
      r.Ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.Ended) {
    // Where it stood: the status, the players left, and each table's players and hands.
    std::string tables;
    for (int n = 1; n <= t->GetTableCount(); ++n)
      if (TTourneyTable* table = t->Table(n))
        tables += " table " + std::to_string(n) + ": " + std::to_string(table->Players(false)) + " players, " +
                  std::to_string(table->HandCount()) + " hands" + (table->OnBreak() ? ", on break" : "") +
                  (table->OnPause() ? ", paused" : "") + (table->OnSync() ? ", in sync" : "") + ";";
    ADD_FAILURE() << "the run did not end: status " << static_cast<int>(t->GameStatus()) << ", "
                  << t->PlayersRemaining() << " players left, level " << t->Level() << ";" << tables;
  }
  if (r.Ended) {
    r.Finishers = t->EndFinishers;
    r.Pool = t->EndPool;
    r.Places = t->EndPlaces;
    r.BountiesKept = t->EndBountiesKept;
  }
  for (const auto& f : r.Finishers) {
    r.Winnings += f.Winnings;
    r.BountiesPaid += f.Bounties;
  }
  r.BountiesCollected = TextToMoney(terms.Bounty, TMoney()) * terms.Players;
  // The tables stay the tournament's until it is freed: their threads are looked at once it closed.
  std::vector<TTourneyTable*> tables;
  for (int n = 1; n <= 100; ++n)
    if (TTourneyTable* table = t->Table(n)) {
      tables.push_back(table);
      r.Hands += table->HandCount();
    }
  t->StopGame("test");
  EXPECT_TRUE(t->WaitClosed(60000));
  for (TTourneyTable* table : tables) EXPECT_TRUE(table->JoinThread(0)) << table->GetTableID() << "'s thread ended";
  bots.clear();
  RingBot::Uninstall();
  SetClockSpeed(1);
  EXPECT_EQ(TourneyWorld::Total(), before) << "players plus house are what they were";
  return r;
}

// Places 1 to n each once.
inline void ExpectEveryPlaceOnce(const BotTourneyResult& r, int n) {
  std::vector<int> seen(static_cast<size_t>(n) + 1);
  for (const auto& f : r.Finishers) {
    ASSERT_GE(f.Place, 1) << f.Player;
    ASSERT_LE(f.Place, n) << f.Player;
    ++seen[static_cast<size_t>(f.Place)];
  }
  for (int p = 1; p <= n; ++p) EXPECT_EQ(seen[static_cast<size_t>(p)], 1) << "place " << p;
}
