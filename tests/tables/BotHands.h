#pragma once
// Bot hands at a real cash table: nine (or as many as the game allows) bots buy in through the
// table's commands, play random legal actions with all-ins, and now and then leave in the middle
// of a hand, sit out broke and come back. After every pass of the hand flow, on the table's
// thread: no money made or lost (accounts + house constant), the house ring balance equal to the
// chips on the table, the crash file equal to them, and pots, bets, boards and cards empty.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "accounts/THouseAccounts.h"
#include "base/TextHelpers.h"
#include "support/CapturedLog.h"
#include "tables/HandTable.h"

struct BotGame {
  const char* Game;
  int Seats;
  const char* Mixed = nullptr;  // the games of a mixed table
};
inline void PrintTo(const BotGame& game, std::ostream* os) { *os << game.Game; }

// The families at the most seats each allows.
inline const std::vector<BotGame>& BotGames() {
  static const std::vector<BotGame> games = {
      {"No Limit Hold'em", 10},          {"Limit Hold'em", 10},           {"Pot Limit Hold'em", 9},
      {"Cap Limit Hold'em", 9},          {"No Limit 6+Hold'em", 10},      {"Pot Limit Omaha", 10},
      {"Limit Omaha Hi-Lo", 10},         {"Pot Limit Omaha-5 Hi-Lo", 9}, {"No Limit Omaha-6", 7},
      {"Cap Limit Courchevel Hi-Lo", 9}, {"Pot Limit Courchevel", 9},     {"Limit Razz", 8},
      {"Limit Stud", 8},                 {"Limit Stud Hi-Lo", 8},
      {"Mixed", 8, "Limit Hold'em, Pot Limit Omaha Hi-Lo, Limit Razz, No Limit 6+Hold'em"},
      {"Mixed Choice", 8, "No Limit Hold'em, Limit Stud Hi-Lo, Cap Limit Omaha-5"},
  };
  return games;
}

struct BotHandsResult {
  int64_t hands = 0;
  int checks = 0;
  int leaves = 0;
  int showdowns = 0;
  int twice = 0;             // hands run twice
  TMoney rake;               // rake the house took
  std::set<std::string> games;  // games played (a mixed table rotates)
};

// What a test adds around the hands: Begin runs once the test's data folder exists (before the
// table opens), End after the table closed and its money was checked (the folder still exists).
struct BotHandsHooks {
  std::function<void()> Begin, End;
  // On the table's thread: after each pass's checks, and with each bot's packet before the bot
  // answers it (and before its own random leave).
  std::function<void(HandTable&)> AfterPass;
  std::function<void(HandTable&, RingBot&, const TPacket&)> OnBotPacket;
  // At every wait of the table where commands run (HandTable::OnWait).
  std::function<void(HandTable&)> OnWait;
  // A bot leaves on one packet in this many (on average).
  unsigned LeaveOdds = 400;
};

// Plays at least `hands` hands of the game; stops at the first broken invariant (a test failure).
// With closeAfterMicros the table is closed that many real microseconds after the hands were
// played, wherever the next hand then stands.
inline BotHandsResult PlayBotHands(const BotGame& game, int64_t hands, uint64_t seed, bool passive = false,
                                   int closeAfterMicros = 0, const BotHandsHooks& hooks = {}) {
  BotHandsResult result;
  // Every hand rewrites the crash file with an fsync: on a memory file system that costs nothing,
  // so the runs measure the tables, not the disk.
  if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  CapturedLog log;
  MoneyWorld world;
  if (hooks.Begin) hooks.Begin();
  SysVars::RebuySeconds->SetsValue("0");
  world.FastClock(1e6);  // every wait of the flow passes at once; the bots answer at once
  std::vector<std::string> players;
  for (int i = 0; i < game.Seats; ++i) {
    players.push_back("bot" + std::to_string(i + 1));
    world.AddAccount(players.back(), 1000000);
  }
  world.Start();
  const std::string id = std::string("Bots ") + game.Game;
  HandTable* t = OpenHandTable(id, [&](HandTable& s) {
    s.OnWait = hooks.OnWait;
    s.SetGameType(game.Game);
    if (game.Mixed) {
      s.SetMixedList(game.Mixed);
      s.SetMixedHands(3);
    }
    s.SetSeats(game.Seats);
    // Rake 5 % up to 3 a hand, and run it twice for the bots that ask for it.
    TRakeArray percent{}, cap{};
    for (int d = 2; d <= 10; ++d) {
      percent[d] = TMoney::FromUnits(5);
      cap[d] = TMoney::FromUnits(3);
    }
    s.SetRakePercent(percent);
    s.SetRakeCap(cap);
    s.SetRunItTwice(true);
    s.SetSmallestChip(TMoney::FromRaw(2500));  // 0.25
    s.SetSmallBlind(TMoney::FromUnits(1));
    s.SetBigBlind(TMoney::FromUnits(2));
    s.SetSmallBet(TMoney::FromUnits(2));
    s.SetBigBet(TMoney::FromUnits(4));
    s.SetAnte(TMoney::FromRaw(5000));  // 0.50
    s.SetBringIn(TMoney::FromUnits(1));
    s.SetCapLimit(TMoney::FromUnits(60));
    s.SetBuyInMin(TMoney::FromUnits(40));
    s.SetBuyInMax(TMoney::FromUnits(200));
    s.SetBuyInDef(TMoney::FromUnits(100));
    s.SetStartMin(2);
    s.SetTurnClock(30);
    s.SetTurnWarning(10);
  });
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  std::mt19937_64 rng(seed);
  std::atomic<int> leaves{0};
  for (size_t i = 0; i < players.size(); ++i) {
    bots.push_back(std::make_unique<RingBot>(*t, players[i], seed * 31 + i,
                                             passive ? RingBot::Style::Passive : RingBot::Style::Random));
    RingBot* bot = bots.back().get();
    // Now and then a bot leaves in the middle of a hand (table thread: the tap runs there).
    bot->OnPacket = [t, bot, &leaves, &hooks, r = std::mt19937_64(seed + 7 * i)](const TPacket& p) mutable {
      if (hooks.OnBotPacket) hooks.OnBotPacket(*t, *bot, p);
      if (r() % std::max(1u, hooks.LeaveOdds) == 0) {
        t->QueueAdd("Command=UnseatPlayer|Player=" + bot->Player());
        leaves.fetch_add(1);
      }
    };
  }
  std::atomic<bool> broken{false};
  std::atomic<int> checks{0};
  int twice = 0;  // table thread until the table closes
  std::set<std::string> games;
  const TMoney rakeBefore = HouseAccounts->RakeBalance();
  t->SetAfterPass([&](HandTable& s) {
    // A close ends the pass in the middle of a hand; the close itself is checked at the end.
    if (broken.load() || s.GameStatus() == rsCloseNow || s.GameStatus() == rsClosed) return;
    const std::string where = std::string(game.Game) + " after hand " + std::to_string(s.HandsCompleted.load()) +
                              " (" + s.HandNumber + ")";
    std::string wrong;
    if (s.HandInPlay) wrong += " HandInPlay";
    if (s.Com7 != 0) wrong += " Com7";
    for (int r = 1; r <= 2; ++r)
      for (int n = 1; n <= 9; ++n)
        if (!s.Pot[r][n].IsZero()) wrong += " Pot[" + std::to_string(r) + "][" + std::to_string(n) + "]=" + MoneyText(s.Pot[r][n]);
    for (int c : s.Board)
      if (c != 0) wrong += " Board";
    TMoney chips;
    for (int i = 1; i <= 10; ++i) {
      const TRingGameSeat& seat = s.Seat[i];
      if (!seat.Bet.IsZero()) wrong += " Bet" + std::to_string(i) + "=" + MoneyText(seat.Bet);
      if (seat.Cards != THoleCards{}) wrong += " Cards" + std::to_string(i);
      if (!seat.Player.empty()) chips += seat.Chips;
    }
    EXPECT_EQ(wrong, "") << where << ": pots, bets, boards and cards must be empty between hands";
    EXPECT_EQ(world.Total(), world.StartTotal()) << where;
    EXPECT_EQ(world.RingChange(), chips) << where;
    EXPECT_EQ(MoneyWorld::CrashLines(s), world.ChipsOf(s)) << where;
    checks.fetch_add(1);
    if (s.HV.Twice) ++twice;
    games.insert(s.CurrentGame());
    if (hooks.AfterPass) hooks.AfterPass(s);
    if (::testing::Test::HasFailure()) broken.store(true);
    // Between hands: bots that left, or sit out short, come back with a fresh buy-in (the commands
    // run in the next pass's first wait).
    for (int i = 1; i <= s.Seats(); ++i) {
      TRingGameSeat& seat = s.Seat[i];
      if (seat.Status == ssSitOut && !seat.Player.empty()) s.QueueAdd("Command=UnseatPlayer|Player=" + seat.Player);
    }
    for (const std::string& p : players) {
      if (s.PlayerToSeat(p) != 0) continue;
      for (int i = 1; i <= s.Seats(); ++i)
        if (s.Seat[i].Status == ssEmpty) {
          s.SitBot(p, i, std::to_string(40 + rng() % 161), "10.0.0." + std::to_string(i));
          break;
        }
    }
  });
  for (size_t i = 0; i < players.size(); ++i)
    t->SitBot(players[i], static_cast<int>(i) + 1, "100", "10.0.0." + std::to_string(i + 1));
  const bool done = HandTable::WaitUntil([&] { return broken.load() || t->HandsCompleted.load() >= hands; }, 3000);
  EXPECT_TRUE(done) << game.Game << ": " << t->HandsCompleted.load() << " hands in the time";
  if (closeAfterMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(closeAfterMicros));
  t->Close();
  EXPECT_FALSE(t->ThreadRunning()) << game.Game << ": the table's thread ended";
  result.hands = t->HandsCompleted.load();
  result.checks = checks.load();
  result.leaves = leaves.load();
  result.twice = twice;
  result.games = games;
  result.rake = HouseAccounts->RakeBalance() - rakeBefore;
  bots.clear();
  RingBot::Uninstall();
  world.Check(*t, std::string(game.Game) + " closed");
  if (hooks.End) hooks.End();
  for (const std::string& e : log.Events())
    EXPECT_EQ(e.find("| leaves"), std::string::npos) << "a leaving player without a name: " << e;
  for (const std::string& e : log.Errors())
    EXPECT_EQ(e.find("Ring game"), std::string::npos) << game.Game << ": " << e;
  RingGameList->RemoveKey(id);
  SysVars::RebuySeconds->SetDefault();
  return result;
}
