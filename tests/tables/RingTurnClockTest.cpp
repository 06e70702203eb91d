// The turn clock on the game clock (run fast): the warning, the time-out with its sit-out, the
// automatic check, the time bank, the disconnect bank, a reconnect, and a pause that does not count.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Json.h"
#include "tables/RingBettingSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Two players after the flop: p1 acts first (the button is seat 2).
struct TwoPlayers {
  BetWorld w;
  BetTable t{"No Limit Hold'em"};
  Scripted s{t};
  TPlayerSession* watcher = nullptr;
  explicit TwoPlayers(double speed = 2000) : w(speed) {
    t.SetSmallBlind(U(1));
    t.SetBigBlind(U(2));
    t.SitIn(1, "p1", 100);
    t.SitIn(2, "p2", 100);
    t.Dealer = 2;
    t.PreFlop = t.PreTurn = false;
    t.Street = 4;
    watcher = w.money.AddSession("watcher");
    watcher->OpenTable("Bets", "R");
  }
  std::vector<std::string> Viewed() { return MoneyWorld::Drain(watcher); }
  int Play() {
    const TMoney before = t.Money();
    const int holding = t.PlayStreet();
    EXPECT_EQ(t.Money(), before);
    return holding;
  }
  // When the player's sit-out buttons ("Ready") came, on the game clock; 0 when they did not.
  uint64_t SatOutAt(const std::string& player) {
    for (const Scripted::Seen& seen : s.all)
      if (seen.player == player && PacketText(seen.packet, "Command") == "Buttons" &&
          PacketText(seen.packet, "Button2") == "Ready")
        return seen.at;
    return 0;
  }
  uint64_t FirstTurnAt(const std::string& player) {
    for (const Scripted::Seen& seen : s.turns)
      if (seen.player == player) return seen.at;
    return 0;
  }
};

int Count(const std::vector<std::string>& packets, const std::string& command, const std::string& part) {
  int n = 0;
  for (const std::string& p : packets)
    if (p.find("\"Command\":\"" + command + "\"") != std::string::npos && p.find(part) != std::string::npos) ++n;
  return n;
}

TEST(RingTurnClock, TimeOutWithABetToCallFoldsAndSitsOut) {
  TwoPlayers g;
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2");  // silent
  EXPECT_EQ(g.Play(), 1);
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
  EXPECT_EQ(g.t.Seat[2].Status, ssSitOut);
  EXPECT_EQ(g.t.Seat[2].Action, paSit);
  EXPECT_NE(g.t.Seat[2].SitoutStart, 0);
  EXPECT_NE(g.SatOutAt("p2"), 0u) << "the sit-out buttons";
  const auto viewed = g.Viewed();
  EXPECT_EQ(Count(viewed, "TimeLeft", "\"Time\":5"), 1) << "the warning";
  EXPECT_EQ(Count(viewed, "Chat", "p2, you have 5 seconds to act"), 1);
  EXPECT_EQ(Count(viewed, "Chat", "p2 has timed out"), 1);
  EXPECT_EQ(Count(viewed, "SitOut", "\"Show\":\"No\""), 0) << "the SitOut packet is the player's own";
  EXPECT_EQ(g.t.Seat[1].Chips, U(100));
}

TEST(RingTurnClock, TimeOutWithNothingToCallChecksWhenAutoCheck) {
  for (const bool autoCheck : {true, false}) {
    SCOPED_TRACE(autoCheck ? "AutoCheck" : "no AutoCheck");
    TwoPlayers g;
    SysVars::AutoCheck->SetsValue(autoCheck ? "Yes" : "No");
    g.s.Add("p1");  // silent
    g.s.Add("p2", {"Check"});
    if (autoCheck) {
      EXPECT_EQ(g.Play(), 2);
      EXPECT_EQ(g.t.History(), (Lines{"p1 has timed out", "p1 checks", "p2 checks"}));
      EXPECT_EQ(g.t.Seat[1].Status, ssPlaying);
      EXPECT_EQ(g.SatOutAt("p1"), 0u);
    } else {
      EXPECT_EQ(g.Play(), 1);
      EXPECT_EQ(g.t.History(), (Lines{"p1 has timed out", "p1 folds"}));
      EXPECT_EQ(g.t.Seat[1].Status, ssSitOut);
    }
  }
}

TEST(RingTurnClock, TheTimeBankKeepsTheTurnAndWarnsAgain) {
  TwoPlayers g;
  g.t.Seat[2].TimeBank = 20;
  g.s.Add("p1", {"Bet 5"});
  // The first buttons unanswered; the warning sends them again (with the bank): "Time".
  g.s.Add("p2", {"", "Time"});
  g.Play();
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
  EXPECT_EQ(g.t.Seat[2].TimeBank, 0);
  ASSERT_GE(g.s.turns.size(), 3u);
  EXPECT_EQ(PacketText(g.s.turns[1].packet, "TimeBank"), "20");
  EXPECT_EQ(PacketText(g.s.turns[2].packet, "TimeBank"), "20");
  // Ten seconds of clock and twenty of bank.
  EXPECT_GE(g.SatOutAt("p2") - g.FirstTurnAt("p2"), 29000u);
  const auto viewed = g.Viewed();
  EXPECT_EQ(Count(viewed, "Chat", "p2 has activated time bank"), 1);
  EXPECT_EQ(Count(viewed, "Chat", "p2, you have 5 seconds to act"), 2) << "the clock's warning and the bank's";
  EXPECT_EQ(Count(viewed, "TimeLeft", "\"Time\":25"), 1) << "the bank plus the clock left when it was started";
}

TEST(RingTurnClock, BankSyncShowsNoBankBeforeTheWarning) {
  TwoPlayers g;
  g.t.SetBankSync(true);
  g.t.Seat[1].TimeBank = 20;
  g.s.Add("p1", {"Check"});
  g.s.Add("p2", {"Check"});
  g.Play();
  ASSERT_FALSE(g.s.turns.empty());
  EXPECT_EQ(PacketText(g.s.turns[0].packet, "TimeBank"), "0");
}

TEST(RingTurnClock, ASilentClientGetsTheDisconnectBank) {
  TwoPlayers g;
  g.t.Seat[2].DisTimeBank = 15;
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2");  // no session, nothing ever comes from him
  g.Play();
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
  EXPECT_EQ(g.t.Seat[2].DisTimeBank, 0);
  EXPECT_GE(g.SatOutAt("p2") - g.FirstTurnAt("p2"), 24000u);
  const auto viewed = g.Viewed();
  EXPECT_EQ(Count(viewed, "Chat", "Disconnect protection activated for p2"), 1);
  EXPECT_EQ(Count(viewed, "TimeLeft", "\"Time\":15"), 1);
}

TEST(RingTurnClock, AReconnectSendsTheButtonsAgain) {
  TwoPlayers g;
  g.t.Seat[2].TimeBank = 30;
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2", {"Command=Reconnect|Player=p2", "Call"});
  g.Play();
  ASSERT_EQ(g.s.turns.size(), 3u);
  EXPECT_EQ(PacketText(g.s.turns[1].packet, "TimeBank"), "30");
  EXPECT_EQ(PacketText(g.s.turns[2].packet, "TimeBank"), "0");
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 calls 5"}));
  EXPECT_FALSE(g.t.Seat[2].Reconnect);
}

// The viewers see a turn's clock from its start: the whole clock, the warning, the clock where it
// stands again after a reconnect, and nothing left at the end.
TEST(RingTurnClock, TheViewersSeeTheWholeClockFromTheStartOfTheTurn) {
  TwoPlayers g;
  g.t.Seat[2].TimeBank = 20;
  g.s.Add("p1", {"Bet 5"});
  // Silent at first; the warning's buttons bring a reconnect, the buttons sent after it a call.
  g.s.Add("p2", {"", "Command=Reconnect|Player=p2", "Call"});
  g.Play();
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 calls 5"}));
  Lines clocks;
  for (const std::string& p : g.Viewed()) {
    if (p.find("\"Command\":\"TimeLeft\"") == std::string::npos) continue;
    const TPacket packet = ParseJsonObject(p);
    clocks.push_back(PacketText(packet, "Seat") + ":" + PacketText(packet, "Time") + ":" + PacketText(packet, "Beep"));
  }
  // p1 answered with his buttons: his turn ended before its clock started.
  EXPECT_EQ(clocks, (Lines{"1:0:No", "2:10:No", "2:5:Yes", "2:5:No", "2:0:No"}));
}

// A click that came with the buttons is taken before any of the clock has gone, however fast the
// clock runs: a turn clock one second above the warning gives no warning. A command that came with
// them but answers nothing leaves the clock to run its whole length.
TEST(RingTurnClock, AnAnswerWithTheButtonsIsInTimeAndAnythingElseLeavesTheClockRunning) {
  {
    SCOPED_TRACE("answered with the buttons");
    TwoPlayers g(1e8);  // a second of the clock in every ten nanoseconds
    g.t.SetTurnClock(6);
    g.s.Add("p1", {"Bet 5"});
    g.s.Add("p2", {"Call"});
    g.Play();
    EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 calls 5"}));
    EXPECT_EQ(Count(g.Viewed(), "Chat", "seconds to act"), 0);
  }
  {
    SCOPED_TRACE("a reconnect with the buttons, then silence");
    TwoPlayers g;
    g.s.Add("p1", {"Bet 5"});
    g.s.Add("p2", {"Command=Reconnect|Player=p2"});
    g.Play();
    EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
    EXPECT_GE(g.SatOutAt("p2") - g.FirstTurnAt("p2"), 10000u) << "the whole clock";
    EXPECT_EQ(Count(g.Viewed(), "Chat", "p2, you have 5 seconds to act"), 1);
  }
}

// The table's settings are read at every turn: a clock or a blind changed while the round goes
// on counts from the next turn.
TEST(RingTurnClock, ASettingChangedDuringTheRoundCountsFromTheNextTurn) {
  TwoPlayers g;
  g.s.hook = [&](const std::string& player, const TPacket& p) {
    if (player != "p1" || PacketText(p, "Button1") != "Fold") return;
    g.t.SetTurnClock(20);
    g.t.SetBigBlind(U(4));
  };
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2");  // silent
  g.Play();
  ASSERT_EQ(g.s.turns.size(), 2u);
  EXPECT_EQ(PacketText(g.s.turns[0].packet, "BB"), "2");
  EXPECT_EQ(PacketText(g.s.turns[1].packet, "BB"), "4");
  EXPECT_GE(g.SatOutAt("p2") - g.FirstTurnAt("p2"), 20000u);
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
}

TEST(RingTurnClock, APauseDoesNotCount) {
  TwoPlayers g;
  std::atomic<uint64_t> resumedAt{0};
  std::thread resumer;
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2");
  // The administrator pauses the table as p2's turn begins, for 100 seconds of game time.
  g.s.hook = [&](const std::string& player, const TPacket& p) {
    if (player != "p2" || PacketText(p, "Button1") != "Fold" || resumer.joinable()) return;
    g.t.SetGameStatus(rsPaused);
    const uint64_t pausedAt = ClockMs();
    resumer = std::thread([&, pausedAt] {
      while (ClockMs() < pausedAt + 100000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      resumedAt.store(ClockMs());
      g.t.SetGameStatus(rsRunning);
    });
  };
  g.Play();
  if (resumer.joinable()) resumer.join();
  ASSERT_NE(resumedAt.load(), 0u);
  EXPECT_EQ(g.t.History(), (Lines{"p1 bets 5", "p2 has timed out", "p2 folds", "p1 refunded 5"}));
  // Nearly all of his ten seconds were still there after the pause.
  EXPECT_GE(g.SatOutAt("p2"), resumedAt.load() + 8000);
  EXPECT_EQ(Count(g.Viewed(), "TimeLeft", "\"Time\":0"), 3) << "the end of p1's turn, the pause, the end of p2's";
}

TEST(RingTurnClock, ATableClosingDuringATurnEndsItWithoutAnAction) {
  TwoPlayers g;
  g.s.Add("p1");
  g.s.hook = [&](const std::string& player, const TPacket& p) {
    if (player == "p1" && PacketText(p, "Button1") == "Fold") g.t.SetGameStatus(rsCloseNow);
  };
  g.Play();
  EXPECT_TRUE(g.t.History().empty());
  EXPECT_EQ(g.t.Seat[1].Status, ssPlaying);
  EXPECT_EQ(g.t.Seat[1].Chips, U(100));
}

TEST(RingTurnClock, APlayerWhoLeftFoldsAtHisTurnAndIsUnseatedAfterTheRound) {
  TwoPlayers g;
  g.w.money.AddAccount("p3", 0);
  g.t.SetPrimaryCurrency(true);
  g.t.SitIn(3, "p3", 100);
  g.t.Seat[3].Status = ssRemove;
  g.s.Add("p1", {"Bet 5"});
  g.s.Add("p2", {"Call"});
  EXPECT_EQ(g.t.PlayStreet(), 2);
  EXPECT_EQ(g.t.History(), (Lines{"p3 folds", "p1 bets 5", "p2 calls 5"}));
  EXPECT_EQ(g.t.Pot[1][1], U(10));
  EXPECT_TRUE(g.t.Seat[3].Player.empty()) << "unseated";
  EXPECT_EQ(g.w.money.Balance("p3"), U(100));
}

}  // namespace
