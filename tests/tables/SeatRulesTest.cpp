#include "tables/SeatRules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/CardFixtures.h"

namespace {

// Stud places: 1, 2 and 7 face down, 3 to 6 face up.
const THoleCards kEmpty{};

auto AllHaveChips = [](int) { return true; };

std::function<bool(int)> ChipsOnlyAt(std::set<int> seats) {
  return [seats](int seat) { return seats.count(seat) > 0; };
}

TEST(SeatRules, ShowingValueIgnoresTheDownCards) {
  THoleCards seat = Seat("As Ad 7h 7s Ac Kd Ah");
  EXPECT_EQ(SeatRules::SevenCardHandValue(seat, false), 0x277ED0);  // sevens, A K kickers
  EXPECT_EQ(SeatRules::SevenCardHandValue(seat, true), 0x8EEEED);    // four aces with the down cards
  EXPECT_EQ(SeatRules::RazzLowHand(Seat("2c 3d 7h 3s - - -"), false), 0x173000);
  EXPECT_EQ(SeatRules::RazzLowHand(Seat("2c 3d 7h 3s - - -"), true), 0x233720);  // the threes pair
}

TEST(SeatRules, BestShowingSeat) {
  struct Row {
    const char* what;
    std::vector<THoleCards> seats;
    int expected;
  };
  const std::vector<Row> rows = {
      {"the pair shows best", {Seat("2c 2d Ah Kd 5c 4d 2h"), Seat("3c 3d 7h 7s 2c 4h 3h")}, 2},
      {"equal values: the lower seat",
       {kEmpty, Seat("2c 2d Ah Kd - - -"), Seat("3c 3d As Ks - - -"), Seat("4c 4d Ac Kc - - -")},
       2},
      {"a seat without cards never wins", {kEmpty, Seat("2c 3d 4h - - - -"), kEmpty}, 2},
      {"the first card decides whether a seat has cards", {Seat("- 3d Ah Ad - - -"), Seat("2c 3d 4h - - - -")}, 2},
      {"no cards anywhere", {kEmpty, kEmpty}, 0},
      {"no seats", {}, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(SeatRules::BestShowingSeat(row.seats), row.expected) << row.what;
}

TEST(SeatRules, AnyOpenPair) {
  EXPECT_TRUE(SeatRules::AnyOpenPair(std::vector{Seat("2c 3d Ah Kd - - -"), Seat("2h 3s 7h 7s Ac Kd -")}));
  // The pair in the down cards does not count, nor a seat without cards.
  EXPECT_FALSE(SeatRules::AnyOpenPair(std::vector{Seat("Ac Ad 7h 8s - - -"), Seat("- 3s 7c 7d - - -")}));
  EXPECT_FALSE(SeatRules::AnyOpenPair(std::vector<THoleCards>{}));
}

TEST(SeatRules, LowestShowingSeat) {
  struct Row {
    const char* what;
    std::vector<THoleCards> seats;
    int expected;
  };
  const std::vector<Row> rows = {
      {"the lowest up-card", {Seat("Ac 2d Kh - - - -"), Seat("Kc Kd 3h - - - -"), Seat("2c 3d 9h - - - -")}, 2},
      {"aces count low", {Seat("2c 3d 2h - - - -"), Seat("Kc Kd Ah - - - -")}, 2},
      {"a pair showing is worse than no pair", {Seat("2c 3d 4h 4s - - -"), Seat("2h 3s Qh Kd - - -")}, 2},
      {"equal: the lower seat", {kEmpty, Seat("2c 3d 5h 4s - - -"), Seat("2h 3s 5d 4c - - -")}, 2},
      {"no seat has cards", {kEmpty, kEmpty}, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(SeatRules::LowestShowingSeat(row.seats), row.expected) << row.what;
}

TEST(SeatRules, BringIn) {
  std::vector<THoleCards> deuces = {Seat("Ah Kh 2s - - - -"), Seat("Ad Kd 2c - - - -"), Seat("Ac Kc 9d - - - -")};
  EXPECT_EQ(SeatRules::StudBringInSeat(deuces, AllHaveChips), 2);  // clubs below spades

  std::vector<THoleCards> kings = {Seat("2h 3h Kc - - - -"), Seat("2d 3d Ks - - - -"), Seat("2c 3c Kd - - - -")};
  EXPECT_EQ(SeatRules::RazzBringInSeat(kings, AllHaveChips), 2);  // spades above clubs

  std::vector<THoleCards> aces = {Seat("2h 3h As - - - -"), Seat("2d 3d 2s - - - -"), kEmpty};
  EXPECT_EQ(SeatRules::RazzBringInSeat(aces, AllHaveChips), 2);  // the ace counts lowest at razz
  EXPECT_EQ(SeatRules::StudBringInSeat(aces, AllHaveChips), 2);  // and highest at stud

  // Without chips, the next seat round the table with an up-card and chips brings in.
  std::vector<THoleCards> table = {Seat("2h 3h 9s - - - -"), kEmpty, Seat("2d 3d 4c - - - -"),
                                   Seat("Ac Ad Ks - - - -")};
  EXPECT_EQ(SeatRules::StudBringInSeat(table, ChipsOnlyAt({1, 2, 4})), 4);
  EXPECT_EQ(SeatRules::StudBringInSeat(table, ChipsOnlyAt({1, 2})), 1);  // round past the last seat
  EXPECT_EQ(SeatRules::StudBringInSeat(table, ChipsOnlyAt({2})), 3);     // nobody else: it stays
  EXPECT_EQ(SeatRules::RazzBringInSeat(table, ChipsOnlyAt({3})), 3);
  EXPECT_EQ(SeatRules::StudBringInSeat(std::vector{kEmpty, kEmpty}, AllHaveChips), 0);
}

TEST(SeatRules, GameRulesFromTheName) {
  struct Row {
    const char* name;
    bool holdem, sixPlus, omaha, razz, stud, hiLo;
    int omahaCards;
  };
  const Row rows[] = {
      {"No Limit Hold'em", true, false, false, false, false, false, 4},
      {"Pot Limit 6+Hold'em", true, true, false, false, false, false, 4},
      {"Pot Limit Omaha", false, false, true, false, false, false, 4},
      {"Limit Omaha-5 Hi-Lo", false, false, true, false, false, true, 5},
      {"No Limit Omaha-6", false, false, true, false, false, false, 6},
      {"Cap Limit Courchevel Hi-Lo", false, false, true, false, false, true, 5},
      {"Limit Razz", false, false, false, true, false, false, 4},
      {"Limit Stud Hi-Lo", false, false, false, false, true, true, 4},
  };
  for (const Row& row : rows) {
    SeatRules::TGameRules game = SeatRules::GameRulesOf(row.name);
    EXPECT_EQ(game.holdem, row.holdem) << row.name;
    EXPECT_EQ(game.sixPlus, row.sixPlus) << row.name;
    EXPECT_EQ(game.omaha, row.omaha) << row.name;
    EXPECT_EQ(game.razz, row.razz) << row.name;
    EXPECT_EQ(game.stud, row.stud) << row.name;
    EXPECT_EQ(game.hiLo, row.hiLo) << row.name;
    EXPECT_EQ(game.omahaCards, row.omahaCards) << row.name;
  }
}

TEST(SeatRules, HighAndLowValueByGame) {
  // Hold'em plays the first two cards, Omaha the first four or six, stud and razz all seven.
  THoleCards seat = Seat("Ac 2d Kc Kd 7s 7d 3h");
  TBoardCards board = Board("3c 4c 5s Kh 9d");
  struct Row {
    const char* game;
    int high, low;
  };
  const Row rows[] = {
      {"No Limit Hold'em", 0x554321, kNoLow},      // A-2 and 3-4-5: the wheel; no low outside Hi-Lo
      {"Pot Limit Omaha", 0x554321, kNoLow},       // A-2 with 3-4-5 beats the kings
      {"Limit Omaha Hi-Lo", 0x554321, 0x54321},
      {"No Limit Omaha-6", 0x554321, kNoLow},
      {"Pot Limit Omaha-6 Hi-Lo", 0x554321, 0x54321},
      {"Limit Stud", 0x3DD77E, kNoLow},            // kings and sevens, ace kicker
      {"Limit Stud Hi-Lo", 0x3DD77E, kNoLow},      // only A, 2, 3 and 7 are low
      {"Limit Razz", 0, 0x1D7321},                 // the pairs drop out: K-7-3-2-A
  };
  for (const Row& row : rows) {
    SeatRules::TGameRules game = SeatRules::GameRulesOf(row.game);
    EXPECT_EQ(SeatRules::HighHandValue(game, seat, board), row.high) << row.game;
    EXPECT_EQ(SeatRules::LowHandValue(game, seat, board), row.low) << row.game;
    // A seat without cards has no hand and no low, whatever the game.
    EXPECT_EQ(SeatRules::HighHandValue(game, kEmpty, board), 0) << row.game;
    EXPECT_EQ(SeatRules::LowHandValue(game, kEmpty, board), kNoLow) << row.game;
  }
  // The stud Hi-Lo low counts all seven places.
  SeatRules::TGameRules studHiLo = SeatRules::GameRulesOf("Limit Stud Hi-Lo");
  EXPECT_EQ(SeatRules::LowHandValue(studHiLo, Seat("Kc Kd 8h 2s 3c 5d Ah"), board), 0x85321);
}

TEST(SeatRules, HandValuesOfOneSeat) {
  TBoardCards board = Board("Kc Kd Kh 5c 5d");
  EXPECT_EQ(SeatRules::HoldemHandValue(board, CardCodes("Ah")[0], CardCodes("As")[0], false), 0x7DDDEE);
  EXPECT_EQ(SeatRules::HoldemHandValue(Board("9h 8s Tc - -"), CardCodes("Ah")[0], CardCodes("Js")[0], true),
            0x1EBA98);  // 6+ before the turn: no straight yet
  THoleCards omaha = Seat("Ac Ad Kc Kd 7s 7d");
  EXPECT_EQ(SeatRules::OmahaHandValue(omaha, 4, Board("Ah Kh 7h 2c 2d")), 0x7EEE22);
  EXPECT_EQ(SeatRules::OmahaLowHand(Seat("As 2d Kc Kd"), 4, Board("3h 4c 5s Qd Jc")), 0x54321);
  EXPECT_EQ(SeatRules::StudLowHand(Seat("Ac 2d 2h 3s 9c Kd 7h")), kNoLow);
}

}  // namespace
