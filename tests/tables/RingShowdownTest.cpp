// The end of a cash-table hand: pots awarded uncontested or at showdown, high and low halves and
// odd chips in whole chips, the dealer and history lines, the PotAward packets, the results, and
// the replay with the summary lines. The test sets a hand up as the streets leave it and plays its
// end on the test's thread (no table thread runs); every case checks that the chips on the table
// (stacks, bets and pots) are the same before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "base/Json.h"
#include "settings/LangVars.h"
#include "support/CapturedLog.h"
#include "support/CardFixtures.h"
#include "support/TestMoney.h"
#include "tables/SeatTable.h"

namespace {

THoleCards Hole(std::string_view text) { return Seat(text); }

// No table thread: the test plays the hand's end itself, and a button click it queues lands in
// the seat's Button as the betting round's handler leaves it.
class ShowdownTable : public TRingGame {
 public:
  using TRingGame::TRingGame;

 protected:
  void ProcessButtonClick(const std::string& player, const std::string& button, const std::string&) override {
    for (int s = 1; s <= 10; ++s)
      if (Seat[s].Player == player) Seat[s].Button = button;
  }
};

class Showdown : public ::testing::Test {
 protected:
  void SetUp() override { SetClockSpeed(100000); }

  ShowdownTable& Table(const std::string& game, int seats = 6) {
    t_ = new ShowdownTable("Final", "");
    t_->SetPrimaryCurrency(true);
    t_->SetGameType(game);
    t_->SetMixedList("");
    t_->SetSeats(seats);
    t_->SetSmallestChip(U(1));
    t_->MinChip = U(1);
    RingGameList->AddKeyObject("Final", t_);
    t_->UpdateHandGame();
    t_->SetGameStatus(rsRunning);
    viewer_ = world_.AddSession("watcher");
    viewer_->OpenTable("Final", "R");
    t_->HandNumber = "1234-7";
    return *t_;
  }

  // A player dealt in with his cards (as the deal leaves the summary texts: not yet closed).
  void Sit(int seat, const std::string& player, std::string_view cards, int64_t chips) {
    TRingGameSeat& s = t_->Seat[seat];
    s.Player = player;
    s.Status = ssPlaying;
    s.Chips = U(chips);
    s.LastChips = U(chips);
    s.DealtIn = true;
    s.Hands = 1;
    s.Cards = Hole(cards);
    const std::string text = CardListText(s.Cards);
    s.Summary.Cards = text.substr(0, text.size() - 1);
    std::string hidden = "[";
    for (size_t i = 0; i < 7 && s.Cards[i] != 0; ++i) hidden += i == 0 ? "??" : " ??";
    s.Summary.ShowCards = hidden;
    ++t_->HV.Players;
  }
  // Chips the seat put into a pot of run 1 (the betting round's collection).
  void Put(int seat, int pot, const char* amount) {
    TRingGameSeat& s = t_->Seat[seat];
    s.PotChips[1][pot] += M(amount);
    s.LastChips += M(amount);
    t_->Pot[1][pot] += M(amount);
    if (s.Pots < pot) s.Pots = pot;
    if (t_->NPot < pot) t_->NPot = pot;
  }
  void Fold(int seat, const std::string& street = "Flop") {
    TRingGameSeat& s = t_->Seat[seat];
    s.Cards = THoleCards{};
    s.Pots = 0;
    LoadLanguageSlots(s.Summary.Action, LangVars::HHFolded, {street});
  }
  void SetBoard(std::string_view cards) {
    const TBoardCards b = Board(cards);
    for (size_t i = 0; i < 5; ++i) t_->Board[i] = b[i];
  }

  // Stacks, bets and pots: what may only move between them.
  TMoney TableMoney() {
    TMoney sum;
    for (int s = 1; s <= 10; ++s) sum += t_->Seat[s].Chips + t_->Seat[s].Bet;
    for (int r = 1; r <= 2; ++r)
      for (int n = 1; n <= 9; ++n) sum += t_->Pot[r][n];
    return sum;
  }

  // Summary close and the award, which must run to its end; the money on the table is unchanged.
  void Award() {
    const TMoney before = TableMoney();
    t_->SummaryClose();
    ASSERT_TRUE(t_->AwardPots());
    EXPECT_EQ(TableMoney(), before);
    for (int r = 1; r <= 2; ++r)
      for (int n = 1; n <= 9; ++n) EXPECT_TRUE(t_->Pot[r][n].IsZero()) << "pot " << n << " of run " << r;
  }
  void Finish() {
    Award();
    t_->HandResults();
    t_->ReplayAndSummary();
  }

  std::vector<std::string> Packets(const std::string& command) {
    for (const std::string& p : MoneyWorld::Drain(viewer_)) packets_.push_back(p);
    std::vector<std::string> found;
    for (const std::string& p : packets_)
      if (p.find("\"Command\":\"" + command + "\"") != std::string::npos) found.push_back(p);
    return found;
  }
  // The Seats member of each PotAward packet, in order.
  std::vector<std::string> PotAwards() {
    std::vector<std::string> out;
    for (const std::string& p : Packets("PotAward")) {
      const size_t at = p.find("\"Pot\":");
      out.push_back(p.substr(at));
    }
    return out;
  }
  std::vector<std::string> Lines() const { return t_->HHCacheLines(); }
  // For the next case of a table: no table, no viewer, no packets.
  void Reset() {
    RingGameList->Clear(true);
    PlayerSessions->Clear(true);
    packets_.clear();
    t_ = nullptr;
  }

  MoneyWorld world_;
  ShowdownTable* t_ = nullptr;
  TPlayerSession* viewer_ = nullptr;
  std::vector<std::string> packets_;
};

// Two equal hands share a pot of three chips: one each, and the odd chip to the first of them
// left of the button.
TEST_F(Showdown, TiedHandsShareAndTheOddChipGoesLeftOfTheButton) {
  struct Case {
    int dealer;
    const char* alice;  // seat 1
    const char* dave;   // seat 4
  };
  for (const Case& c : {Case{3, "1", "2"}, Case{4, "2", "1"}, Case{1, "1", "2"}, Case{6, "2", "1"}}) {
    SCOPED_TRACE("button at seat " + std::to_string(c.dealer));
    Table("No Limit Hold'em", 6);
    Sit(1, "alice", "Ah 3c", 50);
    Sit(2, "bob", "Qh Jh", 50);
    Sit(4, "dave", "As 4d", 50);
    for (int s : {1, 2, 4}) Put(s, 1, "1");
    SetBoard("Kc Kd 7h 7s 2c");
    t_->Dealer = c.dealer;
    Award();
    EXPECT_EQ(t_->Seat[1].Chips, U(50) + M(c.alice));
    EXPECT_EQ(t_->Seat[4].Chips, U(50) + M(c.dave));
    EXPECT_EQ(t_->Seat[2].Chips, U(50));
    EXPECT_TRUE(t_->HV.Won[1] && t_->HV.Won[4] && !t_->HV.Won[2]);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "** Pot Show Down ** [Kc Kd 7h 7s 2c]",
                           "alice shows [Ah 3c] (Two Pair, Kings and Sevens +A)",
                           "bob shows [Qh Jh] (Two Pair, Kings and Sevens +Q)",
                           "dave shows [As 4d] (Two Pair, Kings and Sevens +A)",
                           std::string("alice splits Pot (") + c.alice + ") with Two Pair",
                           std::string("dave splits Pot (") + c.dave + ") with Two Pair",
                           "Rake (0) Pot (3) Players (alice: 1, bob: 1, dave: 1)",
                       }));
    // Board places 1-5 then the two hole cards: the kings, the sevens and the ace.
    EXPECT_EQ(PotAwards(),
              (std::vector<std::string>{std::string("\"Pot\":1,\"Board\":1,\"Seat1\":") + c.alice +
                                        ",\"Mask1\":\"1111010\",\"Seat4\":" + c.dave + ",\"Mask4\":\"1111010\"}"}));
    Reset();
  }
}

// Omaha Hi-Lo, a pot of five chips: a qualifying low takes two and the high three; without a low
// the high hand takes all five and the dealer says so; one player may take both halves.
TEST_F(Showdown, HiLoHalvesInWholeChips) {
  struct Case {
    const char* name;
    const char* board;
    const char* alice;  // seat 2
    const char* bob;    // seat 5
    int64_t aliceWins, bobWins;
    std::vector<std::string> lines;
    const char* award;
  };
  const Case cases[] = {
      {"a low for the other player",
       "2c 5d 8h Kd Qs",
       "Ks Kh 9c 9d",
       "Ah 3h Jc Td",
       3,
       2,
       {"** Pot Show Down ** [2c 5d 8h Kd Qs]", "alice shows [Ks Kh 9c 9d] (Hi: Three of a Kind, Kings +Q8  Lo: None)",
        "bob shows [Ah 3h Jc Td] (Hi: High Card Ace +KQJ8  Lo: 8532A)", "alice wins Hi Pot (3) with Three of a Kind",
        "bob wins Lo Pot (2) with 8532A", "Rake (0) Pot (5) Players (alice: 2.50, bob: 2.50)"},
       "\"Seat2\":3,\"Seat5\":2}"},
      {"no low qualifies",
       "9c Td 8h Kd Qs",
       "Ks Kh 9h 9d",
       "Ah 3h 4c 2d",
       5,
       0,
       {"** Pot Show Down ** [9c Td 8h Kd Qs]", "alice shows [Ks Kh 9h 9d] (Hi: Three of a Kind, Kings +QT  Lo: None)",
        "bob shows [Ah 3h 4c 2d] (Hi: High Card Ace +KQT4  Lo: None)", "alice wins Pot (5) with Three of a Kind",
        "No low hand qualified", "Rake (0) Pot (5) Players (alice: 2.50, bob: 2.50)"},
       "\"Seat2\":5}"},
      {"both halves to one player",
       "2c 5d 8h Kd Qs",
       "Ks Kh Ac 3d",
       "Jh Tc 9c 9d",
       5,
       0,
       {"** Pot Show Down ** [2c 5d 8h Kd Qs]", "alice shows [Ks Kh Ac 3d] (Hi: Three of a Kind, Kings +Q8  Lo: 8532A)",
        "bob shows [Jh Tc 9c 9d] (Hi: a Pair of Nines +KQ8  Lo: None)", "alice wins Hi Pot (3) with Three of a Kind",
        "alice wins Lo Pot (2) with 8532A", "Rake (0) Pot (5) Players (alice: 2.50, bob: 2.50)"},
       "\"Seat2\":5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table("Pot Limit Omaha Hi-Lo", 6);
    SysVars::HandHighlight->SetbValue(false);
    Sit(2, "alice", c.alice, 100);
    Sit(5, "bob", c.bob, 100);
    Put(2, 1, "2.50");
    Put(5, 1, "2.50");
    SetBoard(c.board);
    t_->Dealer = 2;
    Award();
    SysVars::HandHighlight->SetDefault();
    EXPECT_EQ(t_->Seat[2].Chips, U(100 + c.aliceWins));
    EXPECT_EQ(t_->Seat[5].Chips, U(100 + c.bobWins));
    EXPECT_EQ(Lines(), c.lines);
    const std::vector<std::string> awards = PotAwards();
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_NE(awards[0].find(c.award), std::string::npos) << awards[0];
    Reset();
  }
}

// Razz: the best low takes the whole pot; with HandHighlight on, the Mask line marks the five
// cards of the low (places 6 to 11 the first six cards, place 12 the seventh).
TEST_F(Showdown, RazzGoesToTheBestLowWithItsCardsMarked) {
  for (const bool highlight : {true, false}) {
    SCOPED_TRACE(highlight ? "highlight" : "no highlight");
    SysVars::HandHighlight->SetbValue(highlight);
    Table("Limit Razz", 4);
    Sit(1, "alice", "As 2d 3h 5c Kd Kh 7s", 40);
    Sit(3, "bob", "4s 6d 8h 9c 2h Th Jc", 40);
    Put(1, 1, "2");
    Put(3, 1, "2");
    t_->BringInPos = 3;
    Finish();
    SysVars::HandHighlight->SetDefault();
    EXPECT_EQ(t_->Seat[1].Chips, U(44));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "** Pot Show Down **",
                           "alice shows [As 2d 3h 5c Kd Kh 7s] (Lo: 7532A)",
                           "bob shows [4s 6d 8h 9c 2h Th Jc] (Lo: 98642)",
                           "alice wins Pot (4) with 7532A",
                           "Rake (0) Pot (4) Players (alice: 2, bob: 2)",
                           "** Summary **",
                           "Board: [], Rabbit: [], Players: 2, Pots: 1, Total: 4, Rake: 0, End: Showdown",
                           "Seat 1: alice (+2) [As 2d 3h 5c Kd Kh 7s] Showdown with 7532A",
                           "Seat 3: bob (-2) [4s 6d 8h 9c 2h Th Jc] Showdown with 98642",
                       }));
    EXPECT_EQ(PotAwards(),
              (std::vector<std::string>{highlight ? "\"Pot\":1,\"Board\":1,\"Seat1\":4,\"Mask1\":\"000001111001\"}"
                                                  : "\"Pot\":1,\"Board\":1,\"Seat1\":4}"}));
    // Stud games have no button and no board: the replay names the bring-in seat.
    EXPECT_EQ(t_->Replay.Dealer, 0);
    EXPECT_EQ(t_->Replay.BringIn, 3);
    EXPECT_EQ(t_->Replay.Board, "");
    Reset();
  }
}

TEST_F(Showdown, StudShowsDownWithoutABoard) {
  Table("Limit Stud", 4);
  Sit(2, "alice", "As Ad 3h 5c Kd Kh 7s", 40);
  Sit(4, "bob", "4s 4d 8h 9c 2h Th Jc", 40);
  Put(2, 1, "6");
  Put(4, 1, "6");
  t_->BringInPos = 4;
  t_->Dealer = 1;
  Finish();
  EXPECT_EQ(t_->Seat[2].Chips, U(52));
  EXPECT_EQ(Lines()[0], "** Pot Show Down **");
  EXPECT_EQ(Lines()[3], "alice wins Pot (12) with Two Pair");
  EXPECT_EQ(t_->Replay.Dealer, 0);
  EXPECT_EQ(t_->Replay.BringIn, 4);
  EXPECT_EQ(t_->Replay.Board, "");
  EXPECT_EQ(t_->Replay.Cards[2], "AsAd3h5cKdKh7s");
}

// The side pot that only one player can win goes to him first, without a showdown; then the
// main pot is shown down among the players still in it.
TEST_F(Showdown, AnUncontestedSidePotThenTheMainPotShownDown) {
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "Ah Ad", 0);  // all in for 10
  Sit(2, "bob", "Kh Kd", 70);
  Sit(3, "carol", "Qc Qd", 70);  // folded on the turn after putting 30 in
  Put(1, 1, "10");
  Put(2, 1, "10");
  Put(3, 1, "10");
  Put(2, 2, "20");
  Put(3, 2, "20");
  Fold(3, "Turn");
  SetBoard("2c 7d 9h Js 3s");
  t_->Dealer = 3;
  Finish();
  EXPECT_EQ(t_->Seat[1].Chips, U(30));
  EXPECT_EQ(t_->Seat[2].Chips, U(110));
  EXPECT_EQ(t_->Seat[3].Chips, U(70));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "bob wins Side Pot 1 (40)",
                         "Rake (0) Pot (40) Players (alice: 0, bob: 20, carol: 20)",
                         "** Main Pot Show Down ** [2c 7d 9h Js 3s]",
                         "alice shows [Ah Ad] (a Pair of Aces +J97)",
                         "bob shows [Kh Kd] (a Pair of Kings +J97)",
                         "alice wins Main Pot (30) with a Pair",
                         "Rake (0) Pot (30) Players (alice: 10, bob: 10, carol: 10)",
                         "** Summary **",
                         "Board: [2c 7d 9h Js 3s], Rabbit: [], Players: 3, Pots: 2, Total: 70, Rake: 0, End: Showdown",
                         "Seat 1: alice (+20) [Ah Ad] Showdown with a Pair of Aces +J97",
                         "Seat 2: bob (+10) [Kh Kd] Showdown with a Pair of Kings +J97",
                         "Seat 3: carol (-30) [Qc Qd] Folded on Turn",
                     }));
  EXPECT_EQ(PotAwards(), (std::vector<std::string>{"\"Pot\":2,\"Board\":1,\"Seat2\":40}",
                                                   "\"Pot\":1,\"Board\":1,\"Seat1\":30,\"Mask1\":\"0111011\"}"}));
  EXPECT_EQ(t_->Replay.Pots, 2);
  EXPECT_EQ(t_->Replay.Total, U(70));
  EXPECT_EQ(t_->Replay.Action[0][1], "(+20) a Pair of Aces +J97");
  EXPECT_EQ(t_->Replay.Action[0][3], "(-30) Folded on Turn");
  EXPECT_EQ(t_->Replay.Cards[3], "????");
  EXPECT_EQ(t_->Seat[1].Wins, 1);
  EXPECT_EQ(t_->Seat[3].Wins, 0);
  EXPECT_EQ(t_->Seat[1].Net, U(20));
  EXPECT_EQ(t_->Seat[3].Summary.Net, U(-30));
}

// The winner of an uncontested pot shows with a mask that hides his second card: the table sees
// "??" for it in the Cards packet, the dealer line and the replay.
TEST_F(Showdown, AShowWithAMaskKeepsTheHiddenCardHidden) {
  Table("No Limit Hold'em", 6);
  TPlayerSession* alice = world_.AddSession("alice", "10.0.0.2");
  Sit(1, "alice", "As Kd", 90);
  Sit(2, "bob", "7c 2d", 90);
  Put(1, 1, "10");
  Put(2, 1, "10");
  Fold(2, "Flop");
  SetBoard("Qh Jh 4c - -");
  t_->Dealer = 2;
  t_->CardPtr = 9;
  t_->Seat[1].ShowMask = "sd";
  MoneyWorld::Drain(alice);
  t_->QueueAdd("Command=ButtonClick|Player=alice|Button=Show|Amount=0");
  Finish();
  EXPECT_EQ(t_->Seat[1].Chips, U(110));
  EXPECT_TRUE(t_->Seat[1].Show);
  EXPECT_EQ(Lines()[0], "alice wins Pot (20)");
  EXPECT_EQ(Lines()[1], "Rake (0) Pot (20) Players (alice: 10, bob: 10)");
  EXPECT_EQ(Lines()[2], "alice shows [As ??]");
  const std::vector<std::string> cards = Packets("Cards");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_NE(cards[0].find("\"Card1\":" + std::to_string(Hole("As")[0]) + ",\"Card2\":53,\"Card3\":0"),
            std::string::npos)
      << cards[0];
  EXPECT_EQ(t_->Replay.Cards[1], "As??");
  EXPECT_EQ(t_->Replay.Action[0][1], "(+10) Won without Showdown");
  const std::vector<std::string> own = MoneyWorld::Drain(alice);
  EXPECT_NE(MoneyWorld::Find(own, "Buttons").find("\"Button1\":\"Muck\""), std::string::npos);
  EXPECT_NE(MoneyWorld::Find(own, "Clear"), "");
}

// A hand won before the flop: no board, and the rabbit shows the five cards that would have come.
TEST_F(Showdown, AHandWonBeforeTheFlopShowsTheRabbit) {
  Table("No Limit Hold'em", 6);
  Sit(3, "alice", "As Kd", 90);
  Sit(5, "bob", "7c 2d", 90);
  Put(3, 1, "2");
  Put(5, 1, "2");
  Fold(5, "Pre-Flop");
  FillLanguageSlots(t_->HandEnds, "Pre-Flop");
  for (int i = 0; i < 52; ++i) t_->Deck[static_cast<size_t>(i)] = 52 - i;  // As, Ah, Ad, Ac, Ks ...
  t_->CardPtr = 5;
  t_->Dealer = 3;
  t_->QueueAdd("Command=ButtonClick|Player=alice|Button=Muck|Amount=0");
  Finish();
  EXPECT_TRUE(t_->Seat[3].Muck);
  EXPECT_FALSE(t_->Seat[3].Show);
  EXPECT_TRUE(Packets("Cards").empty()) << "a muck shows nothing";
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "** Summary **");
  EXPECT_EQ(lines[3], "Board: [], Rabbit: [Ks Kh Kd Kc Qs], Players: 2, Pots: 1, Total: 4, Rake: 0, End: Pre-Flop");
  EXPECT_EQ(lines[4], "Seat 3: alice (+2) [As Kd] Won without Showdown");
  EXPECT_EQ(lines[5], "Seat 5: bob (-2) [7c 2d] Folded on Pre-Flop");
  EXPECT_EQ(t_->Replay.Board, "");
  EXPECT_EQ(t_->Replay.Dealer, 3);
  EXPECT_EQ(t_->Replay.Cards[3], "????");
  EXPECT_EQ(t_->CardPtr, 10);
}

// A player who left during the hand is still in the summary and the replay, with his stake and
// his cards; what he put in is won like anybody's chips.
TEST_F(Showdown, APlayerWhoLeftIsListedInTheSummaryAndTheReplay) {
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "Ah Ad", 80);
  Sit(2, "bob", "Kh Kd", 80);
  Put(1, 1, "20");
  Put(2, 1, "20");
  // carol put 20 in, folded and left; her seat is empty now.
  TVacated& gone = t_->Vacated[4];
  gone.DealtIn = true;
  gone.Player = "carol";
  gone.Stack = U(150);
  gone.Avatar = 7;
  gone.PotChips[1][1] = U(20);
  gone.Summary.Cards = "[Qc Qd";
  gone.Summary.ShowCards = "[?? ??";
  gone.Summary.Net = U(-20);
  LoadLanguageSlots(gone.Summary.Action, LangVars::HHFolded, {"Flop"});
  t_->Pot[1][1] += U(20);
  t_->HV.Players = 3;
  SetBoard("2c 7d 9h Js 3s");
  t_->Dealer = 1;
  Finish();
  EXPECT_EQ(t_->Seat[1].Chips, U(140));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines[4], "Rake (0) Pot (60) Players (alice: 20, bob: 20, carol: 20)");
  EXPECT_EQ(lines.back(), "Seat 4: carol (-20) [Qc Qd] Folded on Flop");
  EXPECT_EQ(t_->Replay.Name[4], "carol");
  EXPECT_EQ(t_->Replay.Stack[4], U(150));
  EXPECT_EQ(t_->Replay.Avatar[4], 7);
  EXPECT_EQ(t_->Replay.Cards[4], "????");
  EXPECT_EQ(t_->Replay.Action[0][4], "(-20) Folded on Flop");
  EXPECT_EQ(t_->Replay.Name[3], "");
  EXPECT_EQ(t_->Replay.Seat[6], 6);
}

// The replay record is made only for a watcher; the summary lines are the same either way (with
// a side pot, a showdown, a fold and a player who has left).
TEST_F(Showdown, TheSummaryLinesAreTheSameWithAndWithoutAWatcher) {
  std::vector<std::string> watchedLines;
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "nobody watching");
    Table("No Limit Hold'em", 6);
    if (!watched) viewer_->CloseTable("Final", "R");
    Sit(1, "alice", "Ah Ad", 0);
    Sit(2, "bob", "Kh Kd", 70);
    Sit(3, "carol", "Qc Qd", 70);
    Put(1, 1, "10");
    Put(2, 1, "10");
    Put(3, 1, "10");
    Put(2, 2, "20");
    Put(3, 2, "20");
    Fold(3, "Turn");
    TVacated& gone = t_->Vacated[5];
    gone.DealtIn = true;
    gone.Player = "dave";
    gone.Stack = U(90);
    gone.PotChips[1][1] = U(10);
    gone.Summary.Cards = "[Jc Jd";
    gone.Summary.ShowCards = "[?? ??";
    gone.Summary.Net = U(-10);
    LoadLanguageSlots(gone.Summary.Action, LangVars::HHFolded, {"Flop"});
    t_->Pot[1][1] += U(10);
    t_->HV.Players = 4;
    SetBoard("2c 7d 9h Js 3s");
    t_->Dealer = 3;
    Award();
    t_->HandResults();
    EXPECT_EQ(t_->ReplayAndSummary(), watched);
    if (watched) {
      watchedLines = Lines();
      EXPECT_EQ(t_->Replay.Hand, "1234-7");
      EXPECT_EQ(t_->Replay.Name[5], "dave");
      EXPECT_EQ(t_->Replay.Action[0][1], "(+30) a Pair of Aces +J97");
      EXPECT_EQ(t_->Replay.Action[0][5], "(-10) Folded on Flop");
    } else {
      EXPECT_EQ(Lines(), watchedLines);
      EXPECT_EQ(t_->Replay.Hand, "") << "a record nobody can read is not made";
    }
    EXPECT_EQ(Lines().back(), "Seat 5: dave (-10) [Jc Jd] Folded on Flop");
    Reset();
  }
}

// Nobody watching, the award writes its lines straight into the history; with a translation in use
// it makes every slot's text. Whichever way, every kind of showdown writes the same history as
// with a watcher, and the summary keeps each slot's text of the hand.
TEST_F(Showdown, EveryShowdownWritesTheSameHistoryWatchedOrNot) {
  struct Game {
    const char* name;
    std::function<void()> setUp;
  };
  const Game games[] = {
      {"a split pot", [this] {
         Table("No Limit Hold'em", 6);
         Sit(1, "alice", "Ah 3c", 50);
         Sit(2, "bob", "Qh Jh", 50);
         Sit(4, "dave", "As 4d", 50);
         for (int s : {1, 2, 4}) Put(s, 1, "1");
         SetBoard("Kc Kd 7h 7s 2c");
         t_->Dealer = 3;
       }},
      {"hi-lo side pots", [this] {
         Table("Pot Limit Omaha Hi-Lo", 6);
         Sit(2, "alice", "Ks Kh 9c 9d", 0);
         Sit(4, "carol", "2s 4h Qc Qd", 100);
         Sit(5, "bob", "Ah 3h Jc Td", 100);
         for (int s : {2, 4, 5}) Put(s, 1, "2.50");
         for (int s : {4, 5}) Put(s, 2, "7");
         SetBoard("2c 5d 8h Kd Qs");
         t_->Dealer = 2;
       }},
      {"hi-lo without a low", [this] {
         Table("Pot Limit Omaha Hi-Lo", 6);
         Sit(2, "alice", "Ks Kh 9h 9d", 100);
         Sit(5, "bob", "Ah 3h 4c 2d", 100);
         for (int s : {2, 5}) Put(s, 1, "2.50");
         SetBoard("9c Td 8h Kd Qs");
         t_->Dealer = 2;
       }},
      {"razz", [this] {
         Table("Limit Razz", 4);
         Sit(1, "alice", "As 2d 3h 5c Kd Kh 7s", 40);
         Sit(3, "bob", "4s 6d 8h 9c 2h Th Jc", 40);
         for (int s : {1, 3}) Put(s, 1, "2");
         t_->BringInPos = 3;
       }},
      {"stud", [this] {
         Table("Limit Stud", 4);
         Sit(2, "alice", "As Ad 3h 5c Kd Kh 7s", 40);
         Sit(4, "bob", "4s 4d 8h 9c 2h Th Jc", 40);
         for (int s : {2, 4}) Put(s, 1, "6");
         t_->BringInPos = 4;
       }},
      {"an uncontested side pot, then the main pot shown down", [this] {
         Table("No Limit Hold'em", 6);
         Sit(1, "alice", "Ah Ad", 0);
         Sit(2, "bob", "Kh Kd", 70);
         Sit(3, "carol", "Qc Qd", 70);
         for (int s : {1, 2, 3}) Put(s, 1, "10");
         for (int s : {2, 3}) Put(s, 2, "20");
         Fold(3, "Turn");
         SetBoard("2c 7d 9h Js 3s");
         t_->Dealer = 3;
       }},
      {"two runs", [this] {
         Table("No Limit Hold'em", 6);
         Sit(1, "alice", "Ah Ad", 0);
         Sit(2, "bob", "Kh Kd", 0);
         t_->Pot[1][1] = U(50);
         t_->Pot[2][1] = U(50);
         for (int s : {1, 2}) {
           t_->Seat[s].PotChips[1][1] = U(25);
           t_->Seat[s].PotChips[2][1] = U(25);
           t_->Seat[s].Pots = 1;
           t_->Seat[s].LastChips = U(50);
         }
         SetBoard("2c 7d 9h Js 3s");
         const TBoardCards second = Board("2c 7d 9h Kc 3h");
         for (size_t i = 0; i < 5; ++i) t_->Board[5 + i] = second[i];
         t_->HV.Twice = true;
         t_->Dealer = 2;
       }},
  };
  struct Mode {
    const char* name;
    bool watched, translated;
  };
  const Mode modes[] = {{"watched", true, false},
                        {"nobody watching", false, false},
                        {"nobody watching, a translation in use", false, true},
                        {"watched, a translation in use", true, true}};
  for (const Game& g : games) {
    SCOPED_TRACE(g.name);
    std::vector<std::string> reference;
    for (const Mode& m : modes) {
      SCOPED_TRACE(m.name);
      if (m.translated) {
        LangVars::DealerShowsHand->SetValue(1, "%1% zeigt %2% (%3%)");
        LangVars::HandPairLong->SetValue(1, "ein Paar %1% +%2%");
      }
      g.setUp();
      if (!m.watched) viewer_->CloseTable("Final", "R");
      Finish();
      const std::vector<std::string> lines = Lines();
      if (reference.empty()) {
        reference = lines;
        ASSERT_GT(reference.size(), 4u);
      } else {
        EXPECT_EQ(lines, reference);
      }
      // Each slot of a shown-down hand's summary: slot 0's text, or the translation of slot 1.
      for (int s = 1; s <= 6; ++s) {
        const TSummaryRec& sum = t_->Seat[s].Summary;
        if (!sum.Showdown) continue;
        for (int lang = 1; lang < kLanguageSlotCount; ++lang) {
          const std::string& text = sum.ActionIn(lang);
          if (m.translated && lang == 1 && sum.Action[0].find("a Pair of ") != std::string::npos)
            EXPECT_NE(text.find("ein Paar "), std::string::npos) << text;
          else
            EXPECT_EQ(text, sum.Action[0]) << "seat " << s << " slot " << lang;
        }
      }
      for (TLangVar* text : {LangVars::DealerShowsHand, LangVars::HandPairLong}) text->Reset();
      Reset();
    }
  }
}

// A pot that no player holding cards may win (the betting round never leaves one) is not lost:
// each player who put chips in gets them back, one who has left through his account, and the
// error log says so.
TEST_F(Showdown, APotNobodyCanWinGoesBackToThoseWhoPutItIn) {
  CapturedLog log;
  world_.AddAccount("carol", 0);
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "Ah Ad", 80);
  Sit(2, "bob", "Kh Kd", 80);
  Put(1, 1, "20");
  Put(2, 1, "20");
  Put(1, 2, "15");  // a side pot whose only players folded
  Put(2, 2, "5");
  t_->Vacated[4].DealtIn = true;
  t_->Vacated[4].Player = "carol";
  t_->Vacated[4].PotChips[1][2] = U(7);
  t_->Pot[1][2] += U(7);
  HouseAccounts->IncRingBalance(U(7), "carol's chips at the table");  // her buy-in, still at the table
  t_->CrashList.emplace_back("carol", U(7));
  world_.Start();
  const TMoney total = world_.Total();
  for (int s : {1, 2}) t_->Seat[s].Pots = 1;
  SetBoard("2c 7d 9h Js 3s");
  t_->Dealer = 1;
  const TMoney before = TableMoney();
  t_->SummaryClose();
  ASSERT_TRUE(t_->AwardPots());
  EXPECT_EQ(TableMoney() + U(7), before);
  EXPECT_EQ(t_->Seat[1].Chips, U(80 + 15 + 40));
  EXPECT_EQ(t_->Seat[2].Chips, U(80 + 5));
  EXPECT_EQ(world_.Balance("carol"), U(7));
  EXPECT_EQ(world_.Total(), total);
  EXPECT_EQ(world_.RingChange(), U(-7));
  // Carol's line goes with her refund; the award's books leave the stacks after it.
  EXPECT_EQ(t_->CrashList, (std::vector<std::pair<std::string, TMoney>>{{"alice", U(135)}, {"bob", U(85)}}));
  EXPECT_TRUE(log.HasError("has no player holding cards")) << "logged";
  EXPECT_TRUE(t_->Pot[1][2].IsZero());
}

// Shares are whole chips that add up to the pot exactly, whatever the pot: a part of a chip goes
// with the first odd chip.
TEST_F(Showdown, SharesAlwaysAddUpToThePot) {
  struct Case {
    const char* pot;
    const char* chip;
    std::vector<int> winners;
    int start;
    std::vector<const char*> shares;  // of the winners, in their order
  };
  const Case cases[] = {
      {"3", "1", {1, 4}, 3, {"1", "2"}},
      {"2.85", "1", {1, 4}, 3, {"1", "1.85"}},
      {"2.85", "1", {1, 4}, 4, {"1.85", "1"}},
      {"10", "0.25", {2, 3, 5}, 5, {"3.50", "3.25", "3.25"}},
      {"0.50", "1", {2, 3}, 1, {"0.50", "0"}},
      {"7", "1", {6}, 6, {"7"}},
      {"100.01", "5", {1, 2, 3}, 2, {"35", "30", "35.01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pot) + " in chips of " + c.chip);
    Table("No Limit Hold'em", 6);
    t_->MinChip = M(c.chip);
    RangeArray<bool, 1, 10> winners{};
    for (int s : c.winners) winners[s] = true;
    t_->SplitShares(M(c.pot), winners, c.start, false);
    TMoney sum;
    for (size_t i = 0; i < c.winners.size(); ++i) {
      EXPECT_EQ(t_->Seat[c.winners[i]].Share, M(c.shares[i])) << "seat " << c.winners[i];
      sum += t_->Seat[c.winners[i]].Share;
    }
    EXPECT_EQ(sum, M(c.pot));
    Reset();
  }
}

// A hi-lo pot whose amount is not a whole number of chips: the halves still add up.
TEST_F(Showdown, AHiLoPotWithAPartOfAChip) {
  Table("Pot Limit Omaha Hi-Lo", 6);
  Sit(2, "alice", "Ks Kh 9c 9d", 100);
  Sit(5, "bob", "Ah 3h Jc Td", 100);
  Put(2, 1, "2.45");
  Put(5, 1, "2.40");
  SetBoard("2c 5d 8h Kd Qs");
  t_->Dealer = 5;
  Award();
  EXPECT_EQ(t_->Seat[2].Chips, M("102.85"));
  EXPECT_EQ(t_->Seat[5].Chips, U(102));
}

// A hand run twice: each half of the pot is shown down on its own board, the second with Board 2,
// and the summary keeps both descriptions and both boards.
TEST_F(Showdown, EachRunIsAwardedOnItsOwnBoard) {
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "Ah Ad", 0);
  Sit(2, "bob", "Kh Kd", 0);
  Put(1, 1, "50.50");
  Put(2, 1, "50.50");
  // The split of the second board: 50 to run 2, the odd unit stays with run 1.
  t_->Pot[1][1] = U(51);
  t_->Pot[2][1] = U(50);
  for (int s : {1, 2}) {
    t_->Seat[s].PotChips[1][1] = M("25.50");
    t_->Seat[s].PotChips[2][1] = U(25);
  }
  SetBoard("2c 7d 9h Js 3s");
  const TBoardCards second = Board("2c 7d 9h Kc 3h");
  for (size_t i = 0; i < 5; ++i) t_->Board[5 + i] = second[i];
  t_->HV.Twice = true;
  t_->Dealer = 2;
  Finish();
  EXPECT_EQ(t_->Seat[1].Chips, U(51));
  EXPECT_EQ(t_->Seat[2].Chips, U(50));
  EXPECT_EQ(t_->Seat[1].Summary.Action[0], "a Pair of Aces +J97 | a Pair of Aces +K97");
  EXPECT_EQ(t_->Seat[2].Summary.Action[0], "a Pair of Kings +J97 | Three of a Kind, Kings +97");
  const std::vector<std::string> lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "** Pot Show Down ** [2c 7d 9h Kc 3h]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "bob wins Pot (50) with Three of a Kind"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Board: [2c 7d 9h Js 3s][2c 7d 9h Kc 3h], Rabbit: [], Players: 2, Pots: 1, Total: 101, Rake: 0, "
                      "End: Showdown"),
            lines.end());
  const std::vector<std::string> awards = PotAwards();
  ASSERT_EQ(awards.size(), 2u);
  EXPECT_EQ(awards[0].rfind("\"Pot\":1,\"Board\":1,\"Seat1\":51,", 0), 0u) << awards[0];
  EXPECT_EQ(awards[1].rfind("\"Pot\":1,\"Board\":2,\"Seat2\":50,", 0), 0u) << awards[1];
  EXPECT_EQ(t_->Replay.Board2, "2c7d9hKc3h");
  EXPECT_EQ(t_->Replay.Total, U(101));
}

TEST_F(Showdown, PotNames) {
  Table("No Limit Hold'em", 6);
  t_->NPot = 1;
  EXPECT_EQ(t_->PotName(1, 0), "Pot");
  EXPECT_EQ(t_->PotNameHi(1, 0), "Hi Pot");
  EXPECT_EQ(t_->PotNameLo(1, 9), "Lo Pot");
  t_->NPot = 3;
  EXPECT_EQ(t_->PotName(1, 0), "Main Pot");
  EXPECT_EQ(t_->PotName(2, 0), "Side Pot 1");
  EXPECT_EQ(t_->PotNameHi(3, 0), "Hi Side Pot 2");
  EXPECT_EQ(t_->PotNameLo(1, -1), "Lo Main Pot");
}

// Results: a winner's Wins, every player's net of the hand without what he added, and the
// added chips counted once.
TEST_F(Showdown, ResultsCountWinsAndNet) {
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "Ah Ad", 80);
  Sit(2, "bob", "Kh Kd", 80);
  Put(1, 1, "20");
  Put(2, 1, "20");
  t_->Seat[2].Added = U(50);
  t_->Seat[2].Chips += U(50);
  SetBoard("2c 7d 9h Js 3s");
  Award();
  t_->HandResults();
  EXPECT_EQ(t_->Seat[1].Wins, 1);
  EXPECT_EQ(t_->Seat[1].Net, U(20));
  EXPECT_EQ(t_->Seat[2].Net, U(-20));
  EXPECT_EQ(t_->Seat[2].Summary.Net, U(-20));
  EXPECT_TRUE(t_->Seat[2].Added.IsZero());
}

// The table closing while the winner decides whether to show: the award stops where it is and the
// pot stays for the close to give back.
TEST_F(Showdown, ACloseDuringTheAwardLeavesThePot) {
  Table("No Limit Hold'em", 6);
  Sit(1, "alice", "As Kd", 90);
  Sit(2, "bob", "7c 2d", 90);
  Put(1, 1, "10");
  Put(2, 1, "10");
  Fold(2);
  t_->SummaryClose();
  t_->SetGameStatus(rsCloseNow);
  EXPECT_FALSE(t_->AwardPots());
  EXPECT_EQ(t_->Pot[1][1], U(20));
  EXPECT_EQ(t_->Seat[1].Chips, U(90));
  EXPECT_FALSE(Packets("History").empty()) << "the lines so far are sent";
}

}  // namespace
