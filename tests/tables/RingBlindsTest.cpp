// The cash table's button and forced bets, as the hand flow calls them: the button move, owed and
// dead blinds, the wait for the big blind, sitting out at the blind, heads-up, the straddle, the
// held button of cancelled hands, the antes with their pots and refund, and the 6+ Hold'em button
// blind. Each case checks the exact history lines, where the button and the blinds went, and that
// the chips on the table (stacks + bets + pots) are the same before and after.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "sessions/TPlayerSession.h"
#include "tables/TRingGame.h"
#include "support/TestMoney.h"

namespace {

// The raw unit is a ten-thousandth of a chip, so one cent is 100 raw units and C(150) is 1.50.
TMoney C(int64_t cents) { return TMoney::FromRaw(cents * 100); }

using Lines = std::vector<std::string>;

// The class makes the protected step of collecting bets callable and gives every case the same
// stakes: blinds 1 and 2, bets 2 and 4, ante and bring-in 1. Tests then call settling and posting
// themselves, in the order of a hand.
class BlindsTable : public TRingGame {
 public:
  using TRingGame::CollectBets;
  explicit BlindsTable(const std::string& game, int seats = 6) : TRingGame("Blinds", "") {
    SetSeats(seats);
    SetGameType(game);
    SetMixedList("");  // the game list is the one game
    SetSmallBlind(U(1));
    SetBigBlind(U(2));
    SetSmallBet(U(2));
    SetBigBet(U(4));
    SetAnte(U(1));
    SetBringIn(U(1));
    SetSmallestChip(C(1));
    // The hand's game is refreshed after the setters. The limit case below does the same again
    // once it has changed its small bet and smallest chip.
    UpdateHandGame();
  }
  // A player seated and playing, who has played hands here unless said otherwise.
  TRingGameSeat& Put(int seat, const std::string& player, TMoney chips = U(100), int hands = 10) {
    // The number of hands matters, because a seat with 0 counts as a newcomer and is passed by the
    // button search. The seat is returned so that a case can add a debt or a wish in the same
    // statement.
    TRingGameSeat& s = Seat[seat];
    s.Player = player;
    s.Status = ssPlaying;
    s.Chips = chips;
    s.Hands = hands;
    return s;
  }
  // All ten seats and both rows of nine pots are added whatever the table size, so money that
  // lands in an unexpected place still keeps the sum right, and money that vanishes does not.
  TMoney OnTable() const {
    TMoney sum;
    for (int i = 1; i <= 10; ++i) sum += Seat[i].Chips + Seat[i].Bet;
    for (int r = 1; r <= 2; ++r)
      for (int n = 1; n <= 9; ++n) sum += Pot[r][n];
    return sum;
  }
  Lines History() const { return HHList.Lines(); }
  // The flow's steps 9 and 21 around one attempt: skipped seats play again, a short hand is
  // cancelled with the button held.
  int Attempt() {
    // Seats the blinds skipped last time must play again before settling, because the player count
    // and the search for blinds depend on the status. The button is held after the call, when the
    // count turns out below two.
    for (int i = 1; i <= 10; ++i)
      if (Seat[i].Status == ssSkip) Seat[i].Status = ssPlaying;
    const int n = SettleBlinds();
    if (n < 2) HoldButton = true;
    return n;
  }
};

// A session that views the table (and is the named player, for his own packets).
class Viewer {
 public:
  // The running number keeps the keys apart when a test opens more than one session for the same
  // player.
  explicit Viewer(const std::string& player) : id_("S-" + player + "-" + std::to_string(++count_)) {
    session_ = new TPlayerSession(nullptr, id_, "10.0.0.1", "");
    session_->SetPlayer(player);
    EXPECT_TRUE(PlayerSessions->AddKeyObject(id_, session_));
    session_->OpenTable("Blinds", "R");
  }
  // The session is taken out by its key, so it cannot go on receiving packets for the next table
  // of the same name. The viewer itself does not delete the object.
  ~Viewer() { PlayerSessions->RemoveKey(id_); }
  // Every packet queued since the last call, in order.
  Lines Drain() {
    // Reading empties the queue, with an empty string marking its end. A test that looks for
    // several commands must therefore keep the returned list instead of draining twice.
    Lines out;
    for (std::string p = session_->QueueNext(); !p.empty(); p = session_->QueueNext()) out.push_back(p);
    return out;
  }

 private:
  static inline int count_ = 0;
  std::string id_;
  TPlayerSession* session_;
};

// The match must begin at the first character and include the closing quote, so that asking for
// Bet does not also return BetCollection.
Lines Of(const Lines& packets, const std::string& command) {
  Lines out;
  for (const std::string& p : packets)
    if (p.find("{\"Command\":\"" + command + "\"") == 0) out.push_back(p);
  return out;
}

bool Has(const std::string& packet, const std::string& part) { return packet.find(part) != std::string::npos; }

// Sessions live in a global registry and the clock speed is global too, so the fixture restores
// both after each test. The viewers are locals of the test body and have already removed
// themselves by then.
class RingBlinds : public ::testing::Test {
 protected:
  void SetUp() override { SetClockSpeed(100000); }
  void TearDown() override {
    PlayerSessions->Clear(true);
    SetClockSpeed(1);
  }
};

// --- Flop games: one settle and post per case

struct BlindCase {
  std::string Name;
  std::function<void(BlindsTable&)> SetUp;
  // These are expectations: the count SettleBlinds returns, then the seats of the button, the
  // small blind and the big blind.
  int Players, Button, SmallBlind, BigBlind;
  Lines History;
  std::function<void(BlindsTable&)> Check;
};

// A case sets up the seats, settles, posts, and is then compared with its row. Dealer is the
// button of the previous hand, so a case with Dealer 3 on seats 1 to 3 normally has seat 1 as the
// new button.
TEST_F(RingBlinds, ButtonAndBlindCases) {
  const std::vector<BlindCase> cases = {
      {"three seats, the small blind seat owes the big blind: skipped, the button posts the small blind",
       [](BlindsTable& t) {
         // The button moves to seat 1 and seat 2 would be the small blind. It owes a big blind and
         // is skipped, which leaves two players, so the heads-up order applies and the button
         // itself posts the small blind.
         t.Dealer = 3;
         t.Put(1, "a");
         t.Put(2, "b").OweBB = true;
         t.Put(3, "c");
       },
       2, 1, 1, 3, {"a posts small blind 1", "c posts big blind 2"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.Seat[2].Status, ssSkip);
         // Being skipped in the small blind adds that debt to the one he had, so he now owes both.
         EXPECT_TRUE(t.Seat[2].OweSB && t.Seat[2].OweBB);
         EXPECT_EQ(t.Seat[1].Bet, U(1));
         EXPECT_EQ(t.Seat[3].Bet, U(2));
       }},
      {"a returning player owing both blinds posts small & big blind, the small one dead in the pot",
       [](BlindsTable& t) {
         // The new button is seat 1 and seat 5 is outside the regular blinds. It pays 3: the big
         // blind of 2 stays in front as a live bet and the small blind of 1 goes straight to the
         // pot, leaving a stack of 97.
         t.Dealer = 5;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         TRingGameSeat& e = t.Put(5, "e");
         e.OweSB = e.OweBB = true;
       },
       5, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2", "e posts small & big blind 3"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.Pot[1][1], U(1));
         EXPECT_EQ(t.Seat[5].PotChips[1][1], U(1));
         EXPECT_EQ(t.Seat[5].Pots, 1);
         EXPECT_EQ(t.Seat[5].Bet, U(2));
         EXPECT_EQ(t.Seat[5].Chips, U(97));
         EXPECT_EQ(t.Seat[2].Bet, U(1));
         EXPECT_FALSE(t.Seat[5].OweSB || t.Seat[5].OweBB);
       }},
      {"a dead small blind owed alone goes to the pot and leaves no bet",
       [](BlindsTable& t) {
         t.Dealer = 4;
         for (int i = 1; i <= 3; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         t.Put(4, "d").OweSB = true;
       },
       4, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2", "d posts small blind 1"},
       [](BlindsTable& t) {
         // A dead blind buys no credit towards the call, so the seat's bet is zero while the pot
         // holds the 1.
         EXPECT_EQ(t.Pot[1][1], U(1));
         EXPECT_EQ(t.Seat[4].Bet, TMoney());
         EXPECT_EQ(t.Seat[2].Bet, U(1));
       }},
      {"a dead small blind that takes every chip stays in front as an all-in bet",
       [](BlindsTable& t) {
         // The debt is 3 but the stack is 0.80. Since that does not even cover the dead small
         // blind, nothing goes to the pot, and the whole amount counts as the seat's bet.
         t.Dealer = 4;
         for (int i = 1; i <= 3; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         TRingGameSeat& d = t.Put(4, "d", C(80));
         d.OweSB = d.OweBB = true;
       },
       4, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2", "d posts small & big blind 0.80 (All-in)"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.Pot[1][1], TMoney());
         EXPECT_EQ(t.Seat[4].Bet, C(80));
         EXPECT_EQ(t.Seat[4].Action, paAllIn);
       }},
      {"a short big blind is all-in",
       [](BlindsTable& t) {
         t.Dealer = 3;
         t.Put(1, "a");
         t.Put(2, "b");
         t.Put(3, "c", C(150));
       },
       3, 1, 2, 3, {"b posts small blind 1", "c posts big blind 1.50 (All-in)"}, nullptr},
      {"a newcomer does not take the button",
       [](BlindsTable& t) {
         // Seat 1 is next in line but has played no hand, so the button goes on to seat 2. The
         // newcomer then happens to be the big blind and posts it as usual.
         t.Dealer = 3;
         t.Put(1, "a", U(100), 0);
         t.Put(2, "b");
         t.Put(3, "c");
       },
       3, 2, 3, 1, {"c posts small blind 1", "a posts big blind 2"}, nullptr},
      {"when every player is new the button stays where the search began",
       [](BlindsTable& t) {
         // The search finds no seat that qualifies and falls back on the first candidate, seat 1,
         // instead of failing.
         t.Dealer = 3;
         t.Put(1, "a", U(100), 0);
         t.Put(2, "b", U(100), 0);
         t.Put(3, "c", U(100), 0);
       },
       3, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2"}, nullptr},
      {"heads-up: the button posts the small blind, the other seat the big blind",
       [](BlindsTable& t) {
         t.Dealer = 2;
         t.Put(2, "b");
         t.Put(5, "e");
       },
       2, 5, 5, 2, {"e posts small blind 1", "b posts big blind 2"},
       [](BlindsTable& t) {
         EXPECT_TRUE(t.Seat[2].Action == paNone && t.Seat[5].Action == paNone);
       }},
      {"a seat owing a blind does not take the button",
       [](BlindsTable& t) {
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         // Seating the player again gives access to the seat, and the debt makes the button pass
         // to seat 2. As he is not in a blind position this hand, he posts the owed 2 as an extra
         // live bet.
         t.Put(1, "a").OweBB = true;
       },
       4, 2, 3, 4, {"c posts small blind 1", "d posts big blind 2", "a posts big blind 2"}, nullptr},
      {"a player waiting for the big blind sits the hand out; at the big blind he plays",
       [](BlindsTable& t) {
         t.Dealer = 6;
         for (int i = 1; i <= 3; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         // Seat 3 is where the big blind falls, so the wait ends and the flag is cleared. Seat 5
         // gets the same flag but lies beyond the blinds, so it is skipped and goes on waiting.
         // That leaves a, b, c and f.
         t.Put(3, "c", U(100), 0).WaitForBigBlind = true;
         t.Put(5, "e", U(100), 0).WaitForBigBlind = true;
         t.Put(6, "f");
       },
       4, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2"},
       [](BlindsTable& t) {
         EXPECT_FALSE(t.Seat[3].WaitForBigBlind);
         EXPECT_EQ(t.Seat[3].Status, ssPlaying);
         EXPECT_EQ(t.Seat[5].Status, ssSkip);
         EXPECT_TRUE(t.Seat[5].WaitForBigBlind);
       }},
      {"the straddle is posted by the first player after the big blind who asked for it",
       [](BlindsTable& t) {
         t.SetAllowStraddle(true);
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         // The straddler is the seat right after the big blind and posts twice its amount, 4. The
         // duty is marked as settled after posting.
         t.Seat[4].Straddle = true;
       },
       4, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2", "d posts straddle 4"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.StraddlePos, 4);
         EXPECT_TRUE(t.StraddleLive);
         EXPECT_EQ(t.Seat[4].Bet, U(4));
         EXPECT_FALSE(t.Seat[4].OweStraddle);
       }},
      {"a straddle the stack cannot cover is skipped, not shortened",
       [](BlindsTable& t) {
         t.SetAllowStraddle(true);
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         // The stack is one cent short of the 4 needed. The other forced bets may be posted short
         // as an all-in, but a straddle is voluntary and is dropped, along with the duty to post
         // it.
         t.Seat[4].Chips = C(399);
         t.Seat[4].Straddle = true;
       },
       4, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.StraddlePos, 0);
         EXPECT_FALSE(t.StraddleLive);
         EXPECT_EQ(t.Seat[4].Bet, TMoney());
         EXPECT_FALSE(t.Seat[4].OweStraddle);
       }},
      {"no straddle with three players or when the table does not allow it",
       [](BlindsTable& t) {
         t.SetAllowStraddle(true);
         t.Dealer = 3;
         // All three ask for it, so the missing straddle can only come from the number of players.
         for (int i = 1; i <= 3; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1))).Straddle = true;
       },
       3, 1, 2, 3, {"b posts small blind 1", "c posts big blind 2"},
       [](BlindsTable& t) { EXPECT_FALSE(t.Seat[1].OweStraddle || t.StraddleLive); }},
      {"a player who chose to sit out at his blind is sat out when it reaches him",
       [](BlindsTable& t) {
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         // Seat 2 is next to the new button and would pay the small blind. It leaves at that
         // moment owing it, and the blinds move on to seats 3 and 4.
         t.Seat[2].SitoutNextBlind = true;
       },
       3, 1, 3, 4, {"c posts small blind 1", "d posts big blind 2"},
       [](BlindsTable& t) {
         const TRingGameSeat& b = t.Seat[2];
         EXPECT_EQ(b.Status, ssSitOut);
         EXPECT_EQ(b.Action, paSit);
         EXPECT_GT(b.SitoutStart, 0);
         EXPECT_FALSE(b.SitoutNextBlind);
         EXPECT_TRUE(b.OweSB);
         EXPECT_EQ(b.Bet, TMoney());
       }},
      {"a button seat that owes a blind and sits out at it leaves the button to the last player before it",
       [](BlindsTable& t) {
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1))).OweSB = true;
         // Everyone owes, so no seat qualifies for the button and the search would settle on seat
         // 1. That seat leaves, and the button goes back to seat 4. Seats 2 and 3 post their
         // regular blinds, and c's old debt is not charged on top, so the 1 in the pot comes from
         // d.
         t.Seat[1].SitoutNextBlind = true;
       },
       3, 4, 2, 3, {"b posts small blind 1", "c posts big blind 2", "d posts small blind 1"},
       [](BlindsTable& t) {
         EXPECT_EQ(t.Seat[1].Status, ssSitOut);
         EXPECT_TRUE(t.Seat[1].OweSB);
         EXPECT_EQ(t.Pot[1][1], U(1));
       }},
      {"sitting-out seats the blinds pass owe them",
       [](BlindsTable& t) {
         t.Dealer = 4;
         for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
         t.Seat[2].Status = ssSitOut;
         // With seats 2 and 4 out, only a and c play, and the button on seat 1 takes the small
         // blind. The big blind passes both absent seats on the way, so both owe it.
         t.Seat[4].Status = ssSitOut;
       },
       2, 1, 1, 3, {"a posts small blind 1", "c posts big blind 2"},
       [](BlindsTable& t) {
         EXPECT_TRUE(t.Seat[2].OweBB);
         EXPECT_TRUE(t.Seat[4].OweBB);
         EXPECT_EQ(t.Seat[2].Bet + t.Seat[4].Bet, TMoney());
       }},
  };
  for (const BlindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BlindsTable t("No Limit Hold'em");
    Viewer watch("watcher");
    c.SetUp(t);
    // The sum is taken after the setup, because the setup is what brings the chips to the table.
    const TMoney before = t.OnTable();
    EXPECT_EQ(t.SettleBlinds(), c.Players);
    // The button is compared before any posting, so a failure points to the settling step.
    EXPECT_EQ(t.Dealer, c.Button);
    t.PostBlinds();
    EXPECT_EQ(t.SBPos, c.SmallBlind);
    EXPECT_EQ(t.BBPos, c.BigBlind);
    EXPECT_EQ(t.History(), c.History);
    // The cached copy of the history must match the main list line for line.
    EXPECT_EQ(t.HHCacheLines(), c.History);
    EXPECT_EQ(t.OnTable(), before);
    const Lines packets = watch.Drain();
    // Taking the last element of an empty list would be undefined, so the test stops if no Dealer
    // packet was sent.
    ASSERT_FALSE(Of(packets, "Dealer").empty());
    EXPECT_TRUE(Has(Of(packets, "Dealer").back(), "\"Dealer\":" + std::to_string(c.Button)));
    // One Bet packet and one Total packet for each forced bet.
    EXPECT_EQ(Of(packets, "Bet").size(), c.History.size());
    ASSERT_EQ(Of(packets, "Total").size(), c.History.size());
    if (c.Check) c.Check(t);
  }
}

TEST_F(RingBlinds, PacketsOfOnePostedBlind) {
  BlindsTable t("No Limit Hold'em");
  Viewer watch("watcher");
  t.Dealer = 5;
  for (int i = 1; i <= 4; ++i) t.Put(i, std::string(1, static_cast<char>('a' + i - 1)));
  TRingGameSeat& e = t.Put(5, "e");
  e.OweSB = e.OweBB = true;
  t.SettleBlinds();
  t.PostBlinds();
  const Lines packets = watch.Drain();
  const Lines bets = Of(packets, "Bet"), totals = Of(packets, "Total"), chips = Of(packets, "ActionChips");
  ASSERT_EQ(bets.size(), 3u);
  EXPECT_TRUE(Has(bets[0], "\"Bet\":1,\"Seat\":2"));
  EXPECT_TRUE(Has(bets[1], "\"Bet\":2,\"Seat\":3"));
  // not
  EXPECT_TRUE(Has(bets[2], "\"Bet\":2,\"Seat\":5"));
  // Each Total is the pots and the bets so far: the dead small blind counts once, in the pot.
  ASSERT_EQ(totals.size(), 3u);
  // The running totals are 1, then 1 + 2 = 3, then 3 + 3 = 6. The third Bet packet says 2, because
  // the dead 1 is not part of the seat's bet.
  EXPECT_TRUE(Has(totals[0], "\"Total\":1}"));
  EXPECT_TRUE(Has(totals[1], "\"Total\":3}"));
  EXPECT_TRUE(Has(totals[2], "\"Total\":6}"));
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_TRUE(Has(chips[0], "\"Sound\":\"Bet\",\"Time\":2000,\"Chips\":99,\"Seat\":2,\"Action1\":\"Post SB\""));
  // The stack shown is 100 - 3 = 97, after both parts of the payment.
  EXPECT_TRUE(Has(chips[2], "\"Chips\":97,\"Seat\":5,\"Action1\":\"Post SB+BB\",\"Action2\":\"\""));
  // The dead blind in the pot shows at once in a Table packet.
  EXPECT_EQ(Of(packets, "Table").size(), 1u);
  EXPECT_TRUE(Of(packets, "StraddleLive").empty());
}

TEST_F(RingBlinds, ThePlayersTheBlindsSkipAndSitOutAreTold) {
  BlindsTable t("No Limit Hold'em");
  Viewer watch("watcher");
  // Besides the spectator, the two affected players get sessions of their own, because buttons and
  // sit-out packets are sent to the player concerned and not to the table.
  Viewer b("b"), d("d");
  t.Put(1, "a");
  t.Put(2, "b").OweBB = true;
  t.Put(3, "c");
  t.Put(4, "d").SitoutNextBlind = true;
  t.Put(5, "e");
  // The button moves from 5 past f (sitting out) to 1; b owes the big blind and sits this hand out,
  // c is the small blind; d asked to sit out at his blind, which the big blind search passes.
  t.Dealer = 5;
  t.Seat[6].Player = "f";
  t.Seat[6].Status = ssSitOut;
  EXPECT_EQ(t.SettleBlinds(), 3);
  EXPECT_EQ(t.Dealer, 1);
  EXPECT_EQ(t.SBPos, 3);
  EXPECT_EQ(t.BBPos, 5);
  Lines chat = Of(watch.Drain(), "Chat");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_TRUE(Has(chat[0], "\"Player\":\"Dealer\",\"Text\":\"b will be allowed to play after the button\""));
  EXPECT_EQ(t.Seat[2].Status, ssSkip);
  EXPECT_EQ(t.Seat[4].Status, ssSitOut);
  const Lines forD = d.Drain();
  ASSERT_EQ(Of(forD, "Buttons").size(), 1u);
  EXPECT_TRUE(Has(Of(forD, "Buttons")[0], "\"Button1\":\"Wait\",\"Button2\":\"Ready\",\"Button3\":\"\",\"Button4\":\"\""));
  ASSERT_EQ(Of(forD, "SitOut").size(), 1u);
  EXPECT_TRUE(Has(Of(forD, "SitOut")[0], "\"Show\":\"No\""));
  // A skipped player stays in the game for the next hand, so he is told by chat and is not offered
  // the buttons of someone sitting out.
  EXPECT_TRUE(Of(b.Drain(), "Buttons").empty());
  EXPECT_TRUE(t.Seat[2].OweSB && t.Seat[2].OweBB);
  // The debt depends on which search passed the seat: d was passed on the way to the big blind and
  // owes that one alone. The empty debts of f show that being passed by the button costs nothing.
  EXPECT_TRUE(t.Seat[4].OweBB && !t.Seat[4].OweSB);
  EXPECT_FALSE(t.Seat[6].OweBB || t.Seat[6].OweSB);
  const TMoney before = t.OnTable();
  t.PostBlinds();
  EXPECT_EQ(t.History(), (Lines{"c posts small blind 1", "e posts big blind 2"}));
  EXPECT_EQ(t.OnTable(), before);
  EXPECT_EQ(t.Seat[2].Bet + t.Seat[4].Bet, TMoney());
}

// A cancelled hand must not move the button twice. It goes from 1 to 3 once, stays on 3 through
// two failed attempts and the first successful one, and then returns to 1. The hold is used up by
// the attempt that succeeds.
TEST_F(RingBlinds, TwoCancelledAttemptsKeepTheButton) {
  BlindsTable t("No Limit Hold'em");
  t.Dealer = 1;
  t.Put(1, "a");
  t.Put(3, "c").SitoutNextBlind = true;
  // c takes the button and the small blind, and sits out: one player is left.
  EXPECT_EQ(t.Attempt(), 1);
  EXPECT_EQ(t.Dealer, 3);
  EXPECT_TRUE(t.HoldButton);
  EXPECT_EQ(t.Seat[3].Status, ssSitOut);
  // He comes back, a now asks to sit out at his blind: cancelled again, the button held.
  t.Seat[3].Status = ssPlaying;
  // The debts left by the cancelled hand are removed by hand, so that they do not cause a skip and
  // change what is tested here.
  t.Seat[3].OweSB = t.Seat[3].OweBB = false;
  t.Seat[1].SitoutNextBlind = true;
  EXPECT_EQ(t.Attempt(), 1);
  EXPECT_EQ(t.Dealer, 3);
  EXPECT_TRUE(t.HoldButton);
  // Both play: the button is still on 3, which posts the small blind heads-up.
  t.Seat[1].Status = ssPlaying;
  t.Seat[1].OweSB = t.Seat[1].OweBB = false;
  EXPECT_EQ(t.Attempt(), 2);
  EXPECT_EQ(t.Dealer, 3);
  EXPECT_FALSE(t.HoldButton);
  t.PostBlinds();
  EXPECT_EQ(t.History(), (Lines{"c posts small blind 1", "a posts big blind 2"}));
  // Without a cancelled hand the button moves on.
  t.Seat[1].Bet = t.Seat[3].Bet = TMoney();
  EXPECT_EQ(t.Attempt(), 2);
  EXPECT_EQ(t.Dealer, 1);
}

// Half of 0.25 is 0.125, which is no whole number of 0.05 chips, so the small blind is rounded
// down to 0.10. The big blind is the full small bet.
TEST_F(RingBlinds, LimitBlindsAreHalfTheSmallBetInWholeChips) {
  BlindsTable t("Limit Hold'em");
  t.SetSmallBet(C(25));
  t.SetSmallestChip(C(5));
  t.UpdateHandGame();
  t.Dealer = 3;
  t.Put(1, "a");
  t.Put(2, "b");
  t.Put(3, "c");
  const TMoney before = t.OnTable();
  EXPECT_EQ(t.SettleBlinds(), 3);
  t.PostBlinds();
  EXPECT_EQ(t.History(), (Lines{"b posts small blind 0.10", "c posts big blind 0.25"}));
  EXPECT_EQ(t.OnTable(), before);
}

// The big blind has 1.50 against a blind of 2 and is all-in before any card is played, which is
// enough to suspend the chat. The banner goes to the seated player and shows what he has put in
// against the cap of 10; the slash is escaped because the packet is JSON.
TEST_F(RingBlinds, CapBannersAndSuspendedChatForAnAllInBlind) {
  BlindsTable t("Cap Limit Hold'em");
  t.SetCapLimit(U(10));
  t.SetSuspendChatAllIn(true);
  Viewer watch("watcher"), c("c");
  t.Dealer = 3;
  t.Put(1, "a");
  t.Put(2, "b");
  t.Put(3, "c", C(150));
  t.SettleBlinds();
  t.PostBlinds();
  EXPECT_EQ(t.History(), (Lines{"b posts small blind 1", "c posts big blind 1.50 (All-in)"}));
  const Lines suspend = Of(watch.Drain(), "SuspendChat");
  ASSERT_EQ(suspend.size(), 1u);
  EXPECT_TRUE(Has(suspend[0], "\"Suspend\":\"Yes\""));
  const Lines banners = Of(c.Drain(), "TableCapBanner");
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_TRUE(Has(banners[0], "\"Cap\":\"1.50\\/10\"")) << banners[0];
}

// Random tables, seeded: whatever the seats owe, wait for or asked, the chips on the table stay
// the same, a hand that goes ahead has its button and both blinds on playing seats (the deal
// refuses a button seat that does not play), every playing seat has posted what it owed, and a
// bet is never more than the stack the seat had.
TEST_F(RingBlinds, RandomTablesKeepTheChipsAndPlaceTheBlindsOnPlayers) {
  // A fixed seed makes each run produce the same tables, so the round number in a failure is
  // enough to find the case again.
  std::mt19937 random(20261213);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  int dealt = 0;
  for (int round = 0; round < 800; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int seats = chance(50) ? 10 : 6;
    BlindsTable t("No Limit Hold'em", seats);
    t.SetAllowStraddle(chance(50));
    t.SetAnteAll(chance(30));
    t.Dealer = 1 + static_cast<int>(random() % static_cast<unsigned>(seats));
    t.HoldButton = chance(10);
    std::vector<TMoney> stacks(11);
    for (int i = 1; i <= seats; ++i) {
      // Below 25 the seat stays empty, 25 to 79 plays, 80 to 94 sits out, and from 95 the second
      // test replaces the sit-out with a reservation.
      const int kind = static_cast<int>(random() % 100);
      if (kind < 25) continue;
      // At least the stake the flow deals in (an ante and a big blind).
      TRingGameSeat& s = t.Put(i, "p" + std::to_string(i), C(300 + static_cast<int64_t>(random() % 10000)),
                               chance(20) ? 0 : 5);
      if (kind >= 80) s.Status = ssSitOut;
      if (kind >= 95) s.Status = ssReserved;
      s.OweSB = chance(15);
      s.OweBB = chance(15);
      s.WaitForBigBlind = chance(10);
      s.SitoutNextBlind = chance(10);
      s.Straddle = chance(20);
      // The stack is remembered before anything is posted, with the seat number as index, which is
      // why the list has eleven entries.
      stacks[static_cast<size_t>(i)] = s.Chips;
    }
    const TMoney before = t.OnTable();
    const int n = t.SettleBlinds();
    int playing = 0;
    for (int i = 1; i <= seats; ++i)
      if (t.Seat[i].Status == ssPlaying) ++playing;
    EXPECT_EQ(playing, n);
    // A short hand is cancelled, so no forced bet may have been taken yet. The checks below need a
    // real hand and are left out for it.
    if (n < 2) {
      EXPECT_EQ(t.OnTable(), before);
      continue;
    }
    ++dealt;
    EXPECT_EQ(t.Seat[t.Dealer].Status, ssPlaying);
    EXPECT_EQ(t.Seat[t.BBPos].Status, ssPlaying);
    EXPECT_EQ(t.Seat[t.SBPos].Status, ssPlaying);
    EXPECT_NE(t.SBPos, t.BBPos);
    // Two players means the heads-up order, where the button is also the small blind.
    if (n == 2) {
      EXPECT_EQ(t.SBPos, t.Dealer);
    }
    // Antes go before blinds, as in a hand. Stacks start at 3 or more, enough for an ante of 1 and
    // a big blind of 2.
    if (t.CurrentAnte() > TMoney()) t.PostAntes();
    t.PostBlinds();
    EXPECT_EQ(t.OnTable(), before);
    for (int i = 1; i <= seats; ++i) {
      const TRingGameSeat& s = t.Seat[i];
      EXPECT_GE(s.Chips, TMoney()) << i;
      EXPECT_LE(s.Bet, stacks[static_cast<size_t>(i)]) << i;
      // Settling must leave no debt open on a seat that plays, whether it was paid as a regular
      // blind, paid as an extra one or dropped. A seat that does not play has nothing in front.
      if (s.Status == ssPlaying) EXPECT_FALSE(s.OweSB || s.OweBB || s.OweStraddle) << i;
      else EXPECT_EQ(s.Bet, TMoney()) << i;
    }
    EXPECT_GT(t.Seat[t.BBPos].Bet, TMoney());
  }
  // This guards the test itself: if most tables ended as cancelled hands, the checks above would
  // pass without having looked at much.
  EXPECT_GT(dealt, 300);
}

// --- Antes

struct AnteCase {
  std::string Name;
  std::vector<TMoney> Stacks;  // seats 1..n
  Lines History;
  // These are the amounts left after any refund, from pot 1 upwards; later pots must be empty.
  std::vector<TMoney> Pots;
  std::vector<std::string> Collections;  // the Seats lines of each BetCollection packet
};

// The bets of a round go into the pots a level at a time: a watcher gets one BetCollection per
// pass with each seat's part (its lines are written only for a watched table), an unwatched table
// the same pots, and the uncalled bet goes back either way.
TEST_F(RingBlinds, BetsAreCollectedALevelAtATimeAndTheWatcherSeesEachPass) {
  // The levels are 5.50, 12 and 20, since d's 30 is cut to the next highest bet. Pot 1 is 4 x 5.50
  // = 22, pot 2 is 3 x 6.50 = 19.50 and pot 3 is 2 x 8 = 16.
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "unwatched");
    BlindsTable t("No Limit Hold'em");
    std::unique_ptr<Viewer> watch;
    if (watched) watch = std::make_unique<Viewer>("watcher");
    t.Put(1, "a", TMoney()).Bet = C(550);  // all-in for 5.50
    t.Put(2, "b", U(50)).Bet = U(20);
    t.Put(3, "c", TMoney()).Bet = U(12);  // all-in for 12
    t.Put(4, "d", U(50)).Bet = U(30);     // 10 of it uncalled
    // The seats need cards for their bets to count as live; without them the bets would be treated
    // as folded.
    for (int i = 1; i <= 4; ++i) t.Seat[i].Cards = {1, 2, 0, 0, 0, 0, 0};
    const TMoney before = t.OnTable();
    t.CollectBets();
    EXPECT_EQ(t.OnTable(), before);
    EXPECT_EQ(t.NPot, 3);
    EXPECT_EQ(t.Pot[1][1], C(2200));
    EXPECT_EQ(t.Pot[1][2], C(1950));
    EXPECT_EQ(t.Pot[1][3], U(16));
    EXPECT_EQ(t.Seat[4].Chips, U(60)) << "the uncalled 10 back";
    // Without a watcher the pointer is empty, so the pass ends before it is used. The amounts
    // above have been checked for both.
    if (!watched) continue;
    const Lines collected = Of(watch->Drain(), "BetCollection");
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_TRUE(Has(collected[0], R"("Pot":1,"Seat1":5.50,"Seat2":5.50,"Seat3":5.50,"Seat4":5.50})")) << collected[0];
    EXPECT_TRUE(Has(collected[1], R"("Pot":2,"Seat2":6.50,"Seat3":6.50,"Seat4":6.50})")) << collected[1];
    EXPECT_TRUE(Has(collected[2], R"("Pot":3,"Seat2":8,"Seat4":8})")) << collected[2];
  }
}

TEST_F(RingBlinds, AnteCases) {
  // With 0.40 against full antes, pot 1 is 4 x 0.40 = 1.60 and pot 2 is 3 x 0.60 = 1.80. With
  // 0.50, 0.80 and 1, the last 0.20 goes back, leaving 3 x 0.50 = 1.50 and 2 x 0.30 = 0.60.
  const std::vector<AnteCase> cases = {
      {"every ante whole: one pot", {U(50), U(50), U(50)},
       {"a posts ante 1", "b posts ante 1", "c posts ante 1"}, {U(3)}, {"\"Seat1\":1,\"Seat2\":1,\"Seat3\":1"}},
      {"a short stack's whole ante forms pot 1 with as much from everyone, the rest pot 2",
       {U(50), C(40), U(50), U(50)},
       {"a posts ante 1", "b posts ante 0.40 (All-in)", "c posts ante 1", "d posts ante 1"},
       {C(160), C(180)},
       {"\"Seat1\":0.40,\"Seat2\":0.40,\"Seat3\":0.40,\"Seat4\":0.40", "\"Seat1\":0.60,\"Seat3\":0.60,\"Seat4\":0.60"}},
      {"the single highest ante gets back what nobody matched",
       {C(50), C(80), U(5)},
       {"a posts ante 0.50 (All-in)", "b posts ante 0.80 (All-in)", "c posts ante 1", "c refunded 0.20"},
       {C(150), C(60)},
       {"\"Seat1\":0.50,\"Seat2\":0.50,\"Seat3\":0.50", "\"Seat2\":0.30,\"Seat3\":0.30"}},
      {"an ante that takes every chip is refunded in part and the player is no longer all-in",
       {C(30), U(1), C(30)},
       {"a posts ante 0.30 (All-in)", "b posts ante 1 (All-in)", "c posts ante 0.30 (All-in)", "b refunded 0.70"},
       {C(90)},
       {"\"Seat1\":0.30,\"Seat2\":0.30,\"Seat3\":0.30"}},
  };
  for (const AnteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BlindsTable t("Limit Stud");
    Viewer watch("watcher");
    for (size_t i = 0; i < c.Stacks.size(); ++i)
      t.Put(static_cast<int>(i) + 1, std::string(1, static_cast<char>('a' + i)), c.Stacks[i]);
    // A seat that sits out with chips is added to show that it is neither charged nor given a part
    // of a pot.
    t.Seat[6].Player = "out";
    t.Seat[6].Status = ssSitOut;
    t.Seat[6].Chips = U(50);
    const TMoney before = t.OnTable();
    t.PostAntes();
    EXPECT_EQ(t.History(), c.History);
    EXPECT_EQ(t.OnTable(), before);
    EXPECT_EQ(t.NPot, static_cast<int>(c.Pots.size()));
    for (int n = 1; n <= 9; ++n)
      EXPECT_EQ(t.Pot[1][n], n <= static_cast<int>(c.Pots.size()) ? c.Pots[static_cast<size_t>(n - 1)] : TMoney())
          << "pot " << n;
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(t.Seat[i].Bet, TMoney()) << "seat " << i;
      // The all-in mark follows the stack after the refund. In the last case b pays his whole 1,
      // gets 0.70 back and must be free to act again.
      EXPECT_EQ(t.Seat[i].Action, t.Seat[i].Status == ssPlaying && t.Seat[i].Chips.IsZero() ? paAllIn : paNone)
          << "seat " << i;
    }
    EXPECT_EQ(t.Seat[6].Chips, U(50));
    const Lines packets = watch.Drain();
    const Lines collected = Of(packets, "BetCollection");
    ASSERT_EQ(collected.size(), c.Collections.size());
    for (size_t k = 0; k < collected.size(); ++k) {
      EXPECT_TRUE(Has(collected[k], "\"Pot\":" + std::to_string(k + 1) + "," + c.Collections[k])) << collected[k];
      EXPECT_EQ(collected[k].back(), '}');
    }
    // Only the first ante plays the bet sound.
    const Lines chips = Of(packets, "ActionChips");
    ASSERT_EQ(chips.size(), c.Stacks.size());
    EXPECT_TRUE(Has(chips[0], "\"Sound\":\"Bet\",\"Time\":1500"));
    EXPECT_TRUE(Has(chips[1], "\"Sound\":\"\",\"Time\":1500"));
    // The pot chips of each seat add up to what it lost.
    for (size_t i = 0; i < c.Stacks.size(); ++i) {
      const TRingGameSeat& s = t.Seat[static_cast<int>(i) + 1];
      TMoney in;
      for (int n = 1; n <= 9; ++n) in += s.PotChips[1][n];
      // The refund has already returned to the stack, so what remains there and the parts in the
      // pots must give the starting stack again.
      EXPECT_EQ(s.Chips + in, c.Stacks[i]);
    }
  }
}

// On a table with blinds the ante setting of 1 has no effect until antes are allowed for all
// games. They then go straight into the pot, so the 3 there is separate from the blinds still
// lying in front.
TEST_F(RingBlinds, AntesOnAFlopTableOnlyWithAnteAll) {
  BlindsTable t("No Limit Hold'em");
  EXPECT_EQ(t.CurrentAnte(), TMoney());
  t.SetAnteAll(true);
  EXPECT_EQ(t.CurrentAnte(), U(1));
  t.Dealer = 3;
  t.Put(1, "a");
  t.Put(2, "b");
  t.Put(3, "c");
  const TMoney before = t.OnTable();
  t.SettleBlinds();
  t.PostAntes();
  t.PostBlinds();
  EXPECT_EQ(t.History(), (Lines{"a posts ante 1", "b posts ante 1", "c posts ante 1", "b posts small blind 1",
                                "c posts big blind 2"}));
  EXPECT_EQ(t.Pot[1][1], U(3));
  EXPECT_EQ(t.OnTable(), before);
}

// --- 6+ Hold'em

TEST_F(RingBlinds, SixPlusButtonBlinds) {
  BlindsTable t("No Limit 6+Hold'em");
  Viewer watch("watcher");
  t.Dealer = 1;
  // Prev6 marks a seat that played the previous hand, which is what makes it eligible for the
  // button in this game.
  t.Put(1, "a").Prev6 = true;
  t.Put(2, "b");              // new: the button passes him
  t.Put(3, "c").Prev6 = true;  // the button
  TRingGameSeat& d = t.Put(4, "d");
  d.Prev6 = true;
  d.OweB6 = true;  // back after missing a button blind
  t.Put(5, "e").Status = ssSitOut;
  const TMoney before = t.OnTable();
  EXPECT_EQ(t.SettleButton6(), 4);
  EXPECT_EQ(t.Dealer, 3);
  // Being passed as a new player creates no debt, unlike being passed while sitting out.
  EXPECT_FALSE(t.Seat[2].OweB6);
  EXPECT_FALSE(t.Seat[5].OweB6);  // not passed
  t.PostAntes();
  t.PostButtonBlinds6();
  // Seat 3 pays as the button and seat 4 pays the one it missed. Both are live bets in front,
  // while the four antes are already in the pot, so the last Total is 4 + 2 = 6.
  EXPECT_EQ(t.History(), (Lines{"a posts ante 1", "b posts ante 1", "c posts ante 1", "d posts ante 1",
                                "c posts button blind 1", "d posts button blind 1"}));
  EXPECT_EQ(t.Pot[1][1], U(4));
  EXPECT_EQ(t.Seat[3].Bet, U(1));
  EXPECT_EQ(t.Seat[4].Bet, U(1));
  EXPECT_FALSE(t.Seat[4].OweB6);
  // Posting updates the mark for the next hand: the newcomer b now has it, and the absent e does
  // not.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(t.Seat[i].Prev6) << i;
  EXPECT_FALSE(t.Seat[5].Prev6);
  EXPECT_EQ(t.OnTable(), before);
  const Lines packets = watch.Drain();
  const Lines chips = Of(packets, "ActionChips");
  ASSERT_EQ(chips.size(), 6u);
  EXPECT_TRUE(Has(chips[4], "\"Sound\":\"Bet\",\"Time\":1500,\"Chips\":98,\"Seat\":3,\"Action1\":\"Post Blind\""));
  EXPECT_TRUE(Has(chips[5], "\"Sound\":\"\",\"Time\":1500,\"Chips\":98,\"Seat\":4"));
  EXPECT_TRUE(Has(Of(packets, "Total").back(), "\"Total\":6}"));
}

// The button leaves seat 1, passes b, who is sitting out, and reaches c, who asked to leave at his
// blind. Both then owe a button blind, and d gets the button as the next seat that can play.
TEST_F(RingBlinds, SixPlusButtonPassesSeatsThatOweOrSitOut) {
  BlindsTable t("No Limit 6+Hold'em");
  Viewer c("c");
  t.Dealer = 1;
  t.Put(1, "a").Prev6 = true;
  t.Put(2, "b").Status = ssSitOut;
  TRingGameSeat& cs = t.Put(3, "c");
  cs.Prev6 = true;
  cs.SitoutNextBlind = true;
  t.Put(4, "d", C(150)).Prev6 = true;
  EXPECT_EQ(t.SettleButton6(), 2);
  EXPECT_EQ(t.Dealer, 4);
  EXPECT_TRUE(t.Seat[2].OweB6);
  EXPECT_TRUE(t.Seat[3].OweB6);
  EXPECT_EQ(t.Seat[3].Status, ssSitOut);
  EXPECT_FALSE(t.Seat[3].SitoutNextBlind);
  const Lines forC = c.Drain();
  EXPECT_EQ(Of(forC, "Clear").size(), 1u);
  // The order of the two packets matters: the first turns the sit-out display on and the second
  // takes it off again.
  ASSERT_EQ(Of(forC, "SitOut").size(), 2u);
  EXPECT_TRUE(Has(Of(forC, "SitOut")[0], "\"Show\":\"Yes\""));
  EXPECT_TRUE(Has(Of(forC, "SitOut")[1], "\"Show\":\"No\""));
  const TMoney before = t.OnTable();
  t.PostAntes();
  t.PostButtonBlinds6();
  // d starts with 1.50, so after the ante of 1 there is 0.50 for the button blind, which is posted
  // short as an all-in.
  EXPECT_EQ(t.History(), (Lines{"a posts ante 1", "d posts ante 1", "d posts button blind 0.50 (All-in)"}));
  EXPECT_EQ(t.Seat[4].Action, paAllIn);
  EXPECT_EQ(t.OnTable(), before);
  EXPECT_FALSE(t.Seat[3].Prev6);

  // Nobody else played the last hand: the search comes back, and one player is too few.
  BlindsTable lone("No Limit 6+Hold'em");
  lone.Dealer = 2;
  lone.Put(2, "x").Prev6 = true;
  // y did not play the last hand, so he cannot take the button, yet his wish to sit out is still
  // honoured. That leaves x alone.
  lone.Put(4, "y").SitoutNextBlind = true;
  EXPECT_EQ(lone.SettleButton6(), 1);
  EXPECT_EQ(lone.Seat[4].Status, ssSitOut);
}

// A reservation is not a player who can be sat out: when the small blind passes it, the seat is
// charged the debt, but its status and its wish stay as they are. The blind moves on to seat 3.
TEST_F(RingBlinds, AReservationWithSitOutAtBlindKeepsItsSeat) {
  BlindsTable t("No Limit Hold'em");
  t.Dealer = 4;
  t.Put(1, "a");
  t.Put(3, "b");
  t.Put(4, "c");
  TRingGameSeat& r = t.Seat[2];
  r.Player = "r";
  r.Status = ssReserved;
  r.SitoutNextBlind = true;
  EXPECT_EQ(t.SettleBlinds(), 3);
  EXPECT_EQ(t.SBPos, 3);
  EXPECT_TRUE(t.Seat[2].OweSB);
  EXPECT_EQ(t.Seat[2].Status, ssReserved);
  EXPECT_TRUE(t.Seat[2].SitoutNextBlind);
}

}  // namespace
