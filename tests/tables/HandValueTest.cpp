// Hand values: the edge cases of the hand rules as one table, each row checked against both the
// step-by-step rules and the fast evaluators; then comparisons of the two that reach every entry
// of the fast tables (every rank multiset, every flush suit mask) and random hands of each game.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/CardFixtures.h"
#include "support/HandSamples.h"
#include "tables/HandEval.h"
#include "tables/HandLookup.h"
#include "tables/HandRules.h"
#include "tables/SeatRules.h"

namespace {

enum class Kind { Seven, Holdem, Showing, SixPlus, Omaha, OmahaLow, StudLow, Razz, RazzShowing };

struct ValueCase {
  const char* what;
  Kind kind;
  const char* cards;  // seat places, or the hole cards
  const char* board;
  int expected;
};

// Both implementations' value of a row; they must agree before either is compared with the row.
std::pair<int, int> Evaluate(const ValueCase& c) {
  THoleCards seat = Seat(c.cards);
  std::vector<int> hole = CardCodes(c.cards);
  TBoardCards board = Board(c.board);
  int n = static_cast<int>(hole.size());
  std::array<int, 7> lowRanks{};
  switch (c.kind) {
    case Kind::Seven:
      return {EvalSevenHigh(seat), HandRules::SevenCardValue(seat, false)};
    case Kind::Holdem: {
      THoleCards seven{board[0], board[1], board[2], board[3], board[4], seat[0], seat[1]};
      return {SeatRules::HoldemHandValue(board, seat[0], seat[1], false), HandRules::SevenCardValue(seven, false)};
    }
    case Kind::Showing:
      return {SeatRules::SevenCardHandValue(seat, false),
              HandRules::SevenCardValue(SeatRules::ShowingCards(seat), false)};
    case Kind::SixPlus:
      return {EvalSixPlusHigh(seat), HandRules::SevenCardValue(seat, true)};
    case Kind::Omaha:
      return {EvalOmahaHigh(hole.data(), n, board.data()), HandRules::OmahaValue(hole.data(), n, board)};
    case Kind::OmahaLow:
      return {EvalOmahaLow(hole.data(), n, board.data()), HandRules::OmahaLowHandValue(hole.data(), n, board)};
    case Kind::StudLow:
      return {EvalStudLow(seat.data()), HandRules::StudLowValue(seat)};
    case Kind::Razz:
    case Kind::RazzShowing: {
      THoleCards places = c.kind == Kind::Razz ? seat : SeatRules::ShowingCards(seat);
      for (int i = 0; i < 7; i++) lowRanks[i] = HandRules::AceLowRank(places[i]);
      return {SeatRules::RazzLowHand(seat, c.kind == Kind::Razz), HandRules::RazzLowValue(lowRanks)};
    }
  }
  return {-1, -2};
}

// The other calling forms of the seven-card high value agree with the seven ints: the codes as
// bytes, a prepared key built in the opposite order, and the direct five-card path when places
// six and seven are empty.
bool FormsAgree(const THoleCards& cards, int value) {
  uint8_t bytes[7];
  for (int i = 0; i < 7; i++) bytes[i] = static_cast<uint8_t>(cards[i]);
  THandKey key;
  for (int i = 6; i >= 0; i--) key.Add(cards[i]);
  bool same = EvalSevenHigh(bytes) == value && EvalSevenHigh(key) == value;
  if (cards[5] == kNoCard && cards[6] == kNoCard) same = same && EvalFiveHigh(cards.data()) == value;
  return same;
}

const ValueCase kValueCases[] = {
    // The value layout
    {"royal flush", Kind::Seven, "As Ks Qs Js Ts", "", kRoyalFlush},
    {"nine-high straight flush", Kind::Seven, "9d 8d 7d 6d 5d 2c Kh", "", 0x998765},
    {"wheel straight flush", Kind::Seven, "Ah 2h 3h 4h 5h Kh Kd", "", 0x954321},
    {"wheel", Kind::Seven, "5c 4d 3h 2s Ac", "", 0x554321},
    {"six-high straight", Kind::Seven, "6c 5d 4h 3s 2c", "", 0x565432},
    {"two aces alone", Kind::Seven, "Ah Ad", "", 0x2EE000},
    {"no cards at all", Kind::Seven, "", "", 0x100000},
    // Seven-card evaluation
    {"board trips and pair, hole aces", Kind::Holdem, "Ah As", "Kc Kd Kh 5c 5d", 0x7DDDEE},
    {"board trips and pair, hole 5-2", Kind::Holdem, "5h 2s", "Kc Kd Kh 5c 5d", 0x7DDD55},
    {"three pairs: two best and the third as kicker", Kind::Seven, "Ac Ad Kc Kd Qh Qs 2c", "", 0x3EEDDC},
    {"seven-card flush: five highest", Kind::Seven, "Ah Kh Qh 9h 7h 4h 2h", "", 0x6EDC97},
    {"six-card flush with a pair", Kind::Seven, "Js 9s 8s 5s 3s 2s 2d", "", 0x6B9853},
    {"quads on top: next rank kicks", Kind::Seven, "Ac Ad Ah As Kc 2d 3h", "", 0x8EEEED},
    {"quads and trips", Kind::Seven, "9c 9d 9h 9s Kc Kd Kh", "", 0x89999D},
    {"two trips: higher full of lower", Kind::Seven, "Kc Kd Kh 7c 7d 7h 2s", "", 0x7DDD77},
    {"straight over trips", Kind::Seven, "8c 8d 8h 9s Tc Jd Qh", "", 0x5CBA98},
    {"straight with a pair inside", Kind::Seven, "Ac Kd Qh Js Tc Td 2h", "", 0x5EDCBA},
    {"trips kickers", Kind::Seven, "7c 7d 7h As Qc 5d 2h", "", 0x4777EC},
    {"pair kickers", Kind::Seven, "Jc Jd 9h 8s 5c 4d 2h", "", 0x2BB985},
    // Stud showing cards (places 3 to 6 face up)
    {"showing 7-7-A-K", Kind::Showing, "2c 3d 7h 7s Ac Kd 4h", "", 0x277ED0},
    {"showing one card", Kind::Showing, "2c 3d Qh - - - -", "", 0x1C0000},
    {"showing quads", Kind::Showing, "2c 3d 9h 9s 9c 9d 4h", "", 0x899990},
    // 6+ Hold'em
    {"6+ ace-to-nine straight", Kind::SixPlus, "Ah 6c 7d 8s 9h Kd Kc", "", 0x598765},
    {"6+ king-high straight", Kind::SixPlus, "Kh Qc Jd Ts 9h 6d 6c", "", 0x5DCBA9},
    {"6+ flush", Kind::SixPlus, "Ah Kh 9h 7h 6h Kd Ks", "", 0x7ED976},
    {"6+ full house", Kind::SixPlus, "Kh Kd Ks 7c 7d 9h 6s", "", 0x6DDD77},
    {"6+ ace-to-nine straight flush", Kind::SixPlus, "Ah 6h 7h 8h 9h Kd Kc", "", 0x998765},
    {"6+ straight beats trips", Kind::SixPlus, "Ah 6c 7d 8s 9h 9d 9c", "", 0x598765},
    {"6+ with a card below the six", Kind::SixPlus, "Ah 2c 3d 4s 5h Kd Qc", "", 0x1EDC54},
    // Omaha: two hole cards and three board cards
    {"Omaha aces full of deuces, not of kings", Kind::Omaha, "Ac Ad Kc Kd", "Ah Kh 7s 2c 2d", 0x7EEE22},
    {"Omaha four board hearts and one in hand: no flush", Kind::Omaha, "Ah Kc Qd Js", "9h 7h 4h 2h Tc",
     0x1EDA97},
    {"Omaha three straight ranks in hand only", Kind::Omaha, "9c 8d 7h 2s", "6c 5d Kh Qs 3c", 0x1DC986},
    {"Omaha flush", Kind::Omaha, "Ah 3h Kc Kd", "Qh 9h 2h 7c 4s", 0x6EC932},
    {"Omaha straight flush", Kind::Omaha, "9h 8h Kc Kd", "7h 6h 5h Ac As", 0x998765},
    {"Omaha board flush and straight: the flush needs two suited", Kind::Omaha, "9c 8d 2s 3s",
     "7h 6h 5h Th 4c", 0x5A9876},
    {"Omaha quads, one in hand", Kind::Omaha, "Qc Ks 2d 3d", "Qd Qh Qs 7c 8d", 0x8CCCCD},
    {"Omaha quads, two in hand", Kind::Omaha, "Qc Qd 2d 3d", "Qh Qs 9c 8d 7h", 0x8CCCC9},
    {"Omaha board quads: trips with two hole kickers", Kind::Omaha, "Ac Kd 5s 4h", "9c 9d 9h 9s 2c",
     0x4999ED},
    {"Omaha two pair with a hole pair", Kind::Omaha, "Jc Jd 5s 4h", "9c 9d Ah Ks 2c", 0x3BB99E},
    {"Omaha pair from the board", Kind::Omaha, "Ac Kd 5s 4h", "9c 9d Qh 3s 2c", 0x299EDC},
    {"Omaha high card", Kind::Omaha, "Ac Kd 5s 4h", "9c 8d Qh 3s 2c", 0x1EDC98},
    {"Omaha-5", Kind::Omaha, "Ac Ad Kc Kd 7s", "Ah Kh 7h 2c 2d", 0x7EEE22},
    {"Omaha-6: the fifth and sixth cards count", Kind::Omaha, "Kc Qd 4s 5s 7c 7d", "7h 9h 2c 2d Ts", 0x777722},
    {"Omaha on the flop", Kind::Omaha, "Ac Ad Kh Qs", "Ah 7c 2d", 0x4EEE72},
    {"Omaha before the flop", Kind::Omaha, "Ac Ad Kh Qs", "", 0x2EE000},
    // Lows (ace = 1, smaller is better)
    {"Omaha low from A-2 and 3-4-5", Kind::OmahaLow, "As 2d Kc Kd", "3h 4c 5s Qd Jc", 0x54321},
    {"Omaha low needs three board ranks", Kind::OmahaLow, "As 2d 3c 4h", "5s 6d Kc Qd Jh", kNoLow},
    {"Omaha low needs two low hole cards", Kind::OmahaLow, "Kc Kd Qc Qd", "As 2d 3c 4h 5s", kNoLow},
    {"Omaha low A-3 with 2-5-8", Kind::OmahaLow, "Ac 3d Kc Qd", "2h 3c 5s 8d 9c", 0x85321},
    {"Omaha-6 low picks the two best hole ranks", Kind::OmahaLow, "8c 7d 6h 2c Ah Ks", "3h 4c 9s Td 5d",
     0x54321},
    {"stud low: four low ranks are not enough", Kind::StudLow, "Ac 2d 2h 3s 9c Kd 7h", "", kNoLow},
    {"stud low: the five lowest", Kind::StudLow, "8c 7d 6h 5s 4c 3d 2h", "", 0x65432},
    {"stud low with an ace", Kind::StudLow, "Ac 8d 6h 4s 2c Kd Kh", "", 0x86421},
    {"razz: the pair drops out", Kind::Razz, "Ac 2d 3h 4s 5c Kd Kh", "", 0x154321},
    {"razz: pairs everywhere", Kind::Razz, "2c 2d 3h 3s 4c 4d 5h", "", 0x222543},
    {"razz: trips and a pair", Kind::Razz, "2c 2d 2h 3s 3c 3d 4h", "", 0x333224},
    {"razz: four of a kind with three others", Kind::Razz, "Kc Kd Kh Ks Qc Qd Jh", "", 0x3DDCCB},
    {"razz showing on fourth street", Kind::RazzShowing, "Ac 2d 7h 3s - - -", "", 0x173000},
    {"razz showing a pair", Kind::RazzShowing, "Ac 2d 7h 7s 5c - -", "", 0x277500},
};

TEST(HandValue, EdgeCasesTable) {
  for (const ValueCase& c : kValueCases) {
    auto [fast, rules] = Evaluate(c);
    EXPECT_EQ(fast, rules) << c.what;
    EXPECT_EQ(rules, c.expected) << c.what << ": got " << std::hex << rules << ", expected " << c.expected;
  }
}

TEST(HandValue, RankingOrder) {
  // A greater value is a better hand (lows: smaller is better).
  EXPECT_LT(EvalSevenHigh(Seat("5c 4d 3h 2s Ac")), EvalSevenHigh(Seat("6c 5d 4h 3s 2c")));
  EXPECT_GT(EvalSixPlusHigh(Seat("Kh Qc Jd Ts 9h")), EvalSixPlusHigh(Seat("Ah 6c 7d 8s 9h")));
  EXPECT_GT(EvalSixPlusHigh(Seat("Ah Kh 9h 7h 6h")), EvalSixPlusHigh(Seat("Ac Ad As Kc Kd")));
  EXPECT_LT(EvalSevenHigh(Seat("Ah Kh 9h 7h 6h")), EvalSevenHigh(Seat("6c 6d 6s 7c 7d")));
  EXPECT_LT(EvalRazz(Seat("Kc Qd Jh 9s 8c").data()), EvalRazz(Seat("Ac Ad 2h 3s 4c").data()));
}

// Every rank multiset of up to seven cards, with suits spread so that no flush forms: every
// entry of the rank tables.
TEST(HandValue, EveryRankMultisetMatchesTheRules) {
  int checked = 0, mismatches = 0;
  ForEachRankMultiset([&](const THoleCards& cards) {
    checked++;
    std::array<int, 7> lowRanks{};
    for (int i = 0; i < 7; i++) lowRanks[i] = HandRules::AceLowRank(cards[i]);
    int high = HandRules::SevenCardValue(cards, false);
    bool same = EvalSevenHigh(cards) == high && FormsAgree(cards, high) &&
                EvalSixPlusHigh(cards) == HandRules::SevenCardValue(cards, true) &&
                EvalRazz(cards.data()) == HandRules::RazzLowValue(lowRanks) &&
                EvalStudLow(cards.data()) == HandRules::StudLowValue(cards);
    if (!same && mismatches++ < 5) ADD_FAILURE() << "mismatch for " << CardListText(cards);
  });
  EXPECT_EQ(checked, 76155);
  EXPECT_EQ(mismatches, 0);
}

// Every set of five to seven ranks of one suit, beside off-suit cards: every flush table entry.
TEST(HandValue, EveryFlushMaskMatchesTheRules) {
  int checked = 0, mismatches = 0;
  for (int suit = 1; suit <= 4; suit++) {
    ForEachFlushHand(suit, [&](const THoleCards& cards, bool sixPlusDeck) {
      checked++;
      int high = HandRules::SevenCardValue(cards, false);
      bool same = EvalSevenHigh(cards) == high && FormsAgree(cards, high);
      if (sixPlusDeck) same = same && EvalSixPlusHigh(cards) == HandRules::SevenCardValue(cards, true);
      if (!same && mismatches++ < 5) ADD_FAILURE() << "mismatch for " << CardListText(cards);
    });
  }
  EXPECT_EQ(checked, 4 * (1287 + 1716 + 1716));
  EXPECT_EQ(mismatches, 0);
}

// Five cards of one suit through the direct five-card path: every five-rank mask in every suit.
TEST(HandValue, EveryFiveCardFlushMatchesTheRules) {
  int mismatches = 0;
  for (int suit = 1; suit <= 4; suit++)
    for (uint32_t mask = 0; mask < 8192; mask++) {
      if (__builtin_popcount(mask) != 5) continue;
      THoleCards cards{};
      for (int r = 0, k = 0; r < 13; r++)
        if ((mask >> r) & 1) cards[k++] = CardCode(r + 2, suit);
      int rules = HandRules::SevenCardValue(cards, false);
      if ((EvalFiveHigh(cards.data()) != rules || !FormsAgree(cards, rules)) && mismatches++ < 5)
        ADD_FAILURE() << "mismatch for " << CardListText(cards);
    }
  EXPECT_EQ(mismatches, 0);
}

// Seven empty places: one value in every routine, the rules' high card with no ranks.
TEST(HandValue, TheEmptyHandHasOneValue) {
  THoleCards empty{};
  EXPECT_EQ(HandRules::SevenCardValue(empty, false), kEmptyHandValue);
  EXPECT_EQ(HandRules::SevenCardValue(empty, true), kEmptyHandValue);
  EXPECT_EQ(EvalSevenHigh(empty), kEmptyHandValue);
  EXPECT_TRUE(FormsAgree(empty, kEmptyHandValue));
  EXPECT_EQ(EvalSevenHigh(THandKey{}), kEmptyHandValue);
  EXPECT_EQ(EvalSixPlusHigh(empty), kEmptyHandValue);
  THoleCards hidden{kHiddenCard, kHiddenCard, kHiddenCard, kHiddenCard, kHiddenCard, kHiddenCard, kHiddenCard};
  EXPECT_EQ(EvalSevenHigh(hidden), kEmptyHandValue);
  EXPECT_EQ(EvalFiveHigh(hidden.data()), kEmptyHandValue);
  EXPECT_EQ(EvalRazz(empty.data()), 0);
  EXPECT_EQ(HandRules::RazzLowValue(AceLowRanks(empty)), 0);
  EXPECT_EQ(EvalStudLow(empty.data()), kNoLow);
}

// A Hold'em table prepares the board as it comes and extends a copy per seat: every street and
// every seat agrees with the seven places, whatever the order of the cards.
TEST(HandValue, PreparedKeyExtendsCardByCard) {
  std::mt19937 rng(17);
  int mismatches = 0;
  for (int deal = 0; deal < 2000; deal++) {
    std::vector<int> cards = DealCards(rng, 1, 5 + 2 * 4);
    THandKey board;
    for (int street = 0; street <= 5; street++) {
      if (street > 0) board.Add(cards[street - 1]);
      for (int seat = 0; seat < 4; seat++) {
        THoleCards seven{};
        for (int i = 0; i < street; i++) seven[i] = cards[i];
        seven[street] = cards[5 + 2 * seat];
        seven[street + 1] = cards[6 + 2 * seat];
        int value = EvalSevenHigh(board.With(cards[5 + 2 * seat]).With(cards[6 + 2 * seat]));
        if (value != HandRules::SevenCardValue(seven, false) && mismatches++ < 5)
          ADD_FAILURE() << "mismatch for " << CardListText(seven);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(HandValue, CodesAreReadThroughTheirLowByte) {
  // Both implementations read a code through its low byte: 1..52 there is a card, anything
  // else (0, the hidden 53, 60, 255, 1000, -1) an empty place; 257 and -255 read as the 2c.
  for (int odd : {53, 60, 64, 255, 1000, -1, -52, 257, -255}) {
    int read = HandRules::CardOf(odd);
    THoleCards cards = Seat("Ah Ad Kh Ks 7c 2d 3h");
    cards[2] = odd;
    THoleCards asRead = cards;
    asRead[2] = read;
    EXPECT_EQ(EvalSevenHigh(cards), HandRules::SevenCardValue(cards, false)) << odd;
    EXPECT_EQ(EvalSevenHigh(cards), EvalSevenHigh(asRead)) << odd;
    EXPECT_EQ(EvalSixPlusHigh(cards), HandRules::SevenCardValue(cards, true)) << odd;
    EXPECT_EQ(EvalStudLow(cards.data()), HandRules::StudLowValue(cards)) << odd;
    std::array<int, 7> lowRanks{};
    for (int i = 0; i < 7; i++) lowRanks[i] = HandRules::AceLowRank(cards[i]);
    EXPECT_EQ(EvalRazz(cards.data()), HandRules::RazzLowValue(lowRanks)) << odd;
    std::vector<int> hole = CardCodes("Ac Ad Kc Kd");
    hole[1] = odd;
    TBoardCards board = Board("Ah Kh 7s 3c 4d");
    EXPECT_EQ(EvalOmahaHigh(hole.data(), 4, board.data()), HandRules::OmahaValue(hole.data(), 4, board)) << odd;
    EXPECT_EQ(EvalOmahaLow(hole.data(), 4, board.data()), HandRules::OmahaLowHandValue(hole.data(), 4, board));
    board[4] = odd;
    hole[1] = CardCode(14, 2);
    EXPECT_EQ(EvalOmahaHigh(hole.data(), 4, board.data()), HandRules::OmahaValue(hole.data(), 4, board)) << odd;
    EXPECT_EQ(EvalOmahaLow(hole.data(), 4, board.data()), HandRules::OmahaLowHandValue(hole.data(), 4, board));
  }
  EXPECT_EQ(HandRules::CardOf(257), 1);
  EXPECT_EQ(HandRules::CardOf(53), kNoCard);
  EXPECT_EQ(HandRules::CardOf(-1), kNoCard);
  // A hole-card count outside 4..6 is the rules' business too.
  std::vector<int> hole = CardCodes("Ac Ad Kc");
  TBoardCards board = Board("Ah Kh 7s 2c 3d");
  EXPECT_EQ(EvalOmahaHigh(hole.data(), 3, board.data()), HandRules::OmahaValue(hole.data(), 3, board));
}

// A many-hands form against the one-hand values `expected` of the hands in `codes` (`places`
// codes a hand): all at once, then every count up to two blocks of 64 and a part (every remainder
// of the wide forms' sixteen and of the portable forms' 64) from several starting places, with
// nothing written past the end.
void ExpectManyMatch(const std::string& name, const std::function<void(const int*, size_t, int*)>& many,
                     const std::vector<int>& codes, int places, const std::vector<int>& expected) {
  const size_t count = codes.size() / places;
  std::vector<int> values(count, -1);
  many(codes.data(), count, values.data());
  size_t wrong = 0, first = count;
  for (size_t i = 0; i < count; i++)
    if (values[i] != expected[i]) wrong++, first = std::min(first, i);
  EXPECT_EQ(wrong, 0u) << name << ", first at hand " << first << ": "
                       << (first < count ? HandText(codes.data() + places * first, places) : "");
  for (size_t start : {0, 5, 16, 31})
    for (size_t n = 0; n <= 2 * 64 + 40; n++) {
      std::vector<int> part(n + 1, -7);
      many(codes.data() + places * start, n, part.data());
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + n, expected.begin() + start)) << name << " " << start << "+" << n;
      EXPECT_EQ(part[n], -7) << name;
    }
}

// Many hands a call give, hand by hand, the one-hand routine's value, high, razz, 6+ and stud
// low, in every form (the wide ones where the processor has them). The hands are chosen to reach each branch of a block of
// sixteen: no flush, one flush, several flushes, empty places and codes read through their low
// byte; the counts leave every remainder of sixteen and of 64.
TEST(HandValue, ManyHandsAtOnceMatchOneAtATime) {
  PrepareHandTables();
  std::mt19937 rng(23);
  std::vector<int> codes;
  auto add = [&](const std::vector<int>& hand) { codes.insert(codes.end(), hand.begin(), hand.end()); };
  for (int i = 0; i < 40000; i++) add(DealCards(rng, 1, 7));
  // Runs of flushes: from the clubs and two other cards, so that blocks hold several.
  std::vector<int> clubs;
  for (int rank = 2; rank <= 14; rank++) clubs.push_back(CardCode(rank, 1));
  for (int i = 0; i < 2000; i++) {
    std::shuffle(clubs.begin(), clubs.end(), rng);
    std::vector<int> hand(clubs.begin(), clubs.begin() + 5 + i % 3);
    for (int code : DealCards(rng, 1, 20))
      if (hand.size() < 7 && CardSuit(code) != 1) hand.push_back(code);
    std::shuffle(hand.begin(), hand.end(), rng);
    add(hand);
  }
  // Empty places (0, the hidden 53, other codes that are no card) and codes read through their
  // low byte, sprinkled over random hands.
  const int odd[] = {0, 53, 60, 255, 1000, -1, -52, 0x100 + 9, -255};
  for (int i = 0; i < 4000; i++) {
    std::vector<int> hand = DealCards(rng, 1, 7);
    for (int k = 0, places = 1 + i % 4; k < places; k++) {
      int code = odd[rng() % std::size(odd)];
      if (HandRules::CardOf(code) != kNoCard &&
          std::any_of(hand.begin(), hand.end(), [&](int c) { return HandRules::CardOf(c) == HandRules::CardOf(code); }))
        code = 0;  // would repeat a card
      hand[rng() % 7] = code;
    }
    add(hand);
  }
  // One odd place now and then among plain hands and flushes: a block holding one goes hand by
  // hand, the blocks around it the fast way.
  for (int i = 0; i < 3000; i++) {
    std::vector<int> hand = DealCards(rng, 1, 7);
    if (i % 3 == 0) {
      std::shuffle(clubs.begin(), clubs.end(), rng);
      hand.assign(clubs.begin(), clubs.begin() + 5);
      for (int code : DealCards(rng, 1, 20))
        if (hand.size() < 7 && CardSuit(code) != 1) hand.push_back(code);
    }
    if (i % 29 == 0) {
      int code = odd[rng() % std::size(odd)];
      if (HandRules::CardOf(code) != kNoCard) code = 0;
      hand[rng() % 7] = code;
    }
    add(hand);
  }
  // 6+ hands of the short deck (the table path there), with its flushes.
  for (int i = 0; i < 20000; i++) add(DealCards(rng, 17, 7));
  std::vector<int> shortClubs;
  for (int rank = 6; rank <= 14; rank++) shortClubs.push_back(CardCode(rank, 1));
  for (int i = 0; i < 1000; i++) {
    std::shuffle(shortClubs.begin(), shortClubs.end(), rng);
    std::vector<int> hand(shortClubs.begin(), shortClubs.begin() + 5 + i % 3);
    for (int code : DealCards(rng, 17, 20))
      if (hand.size() < 7 && CardSuit(code) != 1) hand.push_back(code);
    std::shuffle(hand.begin(), hand.end(), rng);
    add(hand);
  }
  add(std::vector<int>(7, 0));  // the empty hand
  const size_t count = codes.size() / 7;
  std::vector<int> high(count), razz(count), sixPlus(count), studLow(count);
  for (size_t i = 0; i < count; i++) {
    high[i] = EvalSevenHigh(codes.data() + 7 * i);
    razz[i] = EvalRazz(codes.data() + 7 * i);
    sixPlus[i] = EvalSixPlusHigh(codes.data() + 7 * i);
    studLow[i] = EvalStudLow(codes.data() + 7 * i);
  }

  // The wide forms where the processor has them (else the portable one again), with the byte
  // transposition and with the 32-bit one.
  using TMany = void (*)(const int*, size_t, int*);
  using TWide = bool (*)(const int*, size_t, int*, bool);
  struct Game {
    const char* name;
    TMany many, portable;
    TWide wide;
    const std::vector<int>& expected;
  };
  const Game games[] = {
      {"high", EvalSevenHighMany, HandLookup::SevenHighManyPortable, HandLookup::SevenHighManyWide, high},
      {"razz", EvalRazzMany, HandLookup::RazzManyPortable, HandLookup::RazzManyWide, razz},
      {"6+", EvalSixPlusHighMany, HandLookup::SixPlusManyPortable, HandLookup::SixPlusManyWide, sixPlus},
      {"stud low", EvalStudLowMany, HandLookup::StudLowManyPortable, HandLookup::StudLowManyWide, studLow}};
  struct Form {
    std::string name;
    std::function<void(const int*, size_t, int*)> many;
    const std::vector<int>& expected;
  };
  std::vector<Form> forms;
  // High of the same hands held as bytes (each code's low byte, as the one-hand routines read it).
  forms.push_back({"high, of bytes",
                   [](const int* hands, size_t n, int* values) {
                     std::vector<uint8_t> bytes(hands, hands + 7 * n);
                     EvalSevenHighManyBytes(bytes.data(), n, values);
                   },
                   high});
  for (const Game& game : games) {
    forms.push_back({std::string(game.name) + ", the call", game.many, game.expected});
    forms.push_back({std::string(game.name) + ", portable", game.portable, game.expected});
    for (bool bytes : {true, false})
      forms.push_back({std::string(game.name) + (bytes ? ", wide by bytes" : ", wide by dwords"),
                       [game, bytes](const int* hands, size_t n, int* values) {
                         if (!game.wide(hands, n, values, bytes)) game.portable(hands, n, values);
                       },
                       game.expected});
  }
  for (const auto& [name, many, expected] : forms) ExpectManyMatch(name, many, codes, 7, expected);
  int empty = 0;
  EvalSevenHighMany(nullptr, 0, &empty);
  EvalSevenHighManyBytes(nullptr, 0, &empty);
  EvalRazzMany(nullptr, 0, &empty);
  EvalSixPlusHighMany(nullptr, 0, &empty);
  EvalStudLowMany(nullptr, 0, &empty);
  EXPECT_EQ(empty, 0);
}

// Five-card hands many a call: the direct five-card path's values, in every form; random hands,
// runs of flushes (and straight flushes), empty places and odd codes, every remainder of sixteen.
TEST(HandValue, ManyFiveCardHandsMatchOneAtATime) {
  PrepareHandTables();
  std::mt19937 rng(29);
  std::vector<int> codes;
  auto add = [&](const std::vector<int>& hand) { codes.insert(codes.end(), hand.begin(), hand.end()); };
  for (int i = 0; i < 30000; i++) add(DealCards(rng, 1, 5));
  for (int i = 0; i < 3000; i++) {
    int suit = 1 + i % 4;
    std::vector<int> ranks = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, hand;
    std::shuffle(ranks.begin(), ranks.end(), rng);
    int top = 5 + static_cast<int>(rng() % 10);  // every other hand a straight flush (5-high to ace-high)
    for (int k = 0; k < 5; k++) hand.push_back(CardCode(i % 2 ? ranks[k] : top - k == 1 ? 14 : top - k, suit));
    std::shuffle(hand.begin(), hand.end(), rng);
    add(hand);
  }
  const int odd[] = {0, 53, 60, 255, 1000, -1, -52, 0x100 + 9, -255};
  for (int i = 0; i < 3000; i++) {
    std::vector<int> hand = DealCards(rng, 1, 5);
    for (int k = 0, places = 1 + i % 3; k < places; k++) {
      int code = odd[rng() % std::size(odd)];
      if (HandRules::CardOf(code) != kNoCard &&
          std::any_of(hand.begin(), hand.end(), [&](int c) { return HandRules::CardOf(c) == HandRules::CardOf(code); }))
        code = 0;
      hand[rng() % 5] = code;
    }
    add(hand);
  }
  add(std::vector<int>(5, 0));
  const size_t count = codes.size() / 5;
  std::vector<int> expected(count);
  for (size_t i = 0; i < count; i++) expected[i] = EvalFiveHigh(codes.data() + 5 * i);
  using TMany = void (*)(const int*, size_t, int*);
  const struct {
    const char* name;
    TMany many;
  } forms[] = {{"EvalFiveHighMany", EvalFiveHighMany},
               {"portable", HandLookup::FiveHighManyPortable},
               {"wide", [](const int* hands, size_t n, int* values) {
                  if (!HandLookup::FiveHighManyWide(hands, n, values)) HandLookup::FiveHighManyPortable(hands, n, values);
                }}};
  for (const auto& [name, many] : forms) ExpectManyMatch(name, many, codes, 5, expected);
  int unused = -7;
  HandLookup::FiveHighManyWide(nullptr, 0, &unused, /*bytes=*/false);  // no 32-bit way: does nothing
  EXPECT_EQ(unused, -7);
  int value = 0;
  EvalFiveHighMany(codes.data() + 5 * (count - 1), 1, &value);
  EXPECT_EQ(value, kEmptyHandValue);
}

// Random hands of every game, sampled here (the release tests run millions).
TEST(HandValue, RandomHandsMatchTheRules) {
  HandSampleReport report = CompareRandomHands(/*seed=*/11, /*hands=*/4000);
  EXPECT_EQ(report.mismatches, 0) << report.firstMismatch;
  EXPECT_GT(report.compared, 0);
}

// The two-plus-three rules themselves against their definition: the best of every choice of two
// hole cards and three board cards.
TEST(HandValue, OmahaRulesAreTheBestTwoPlusThree) {
  HandSampleReport report = CompareOmahaWithEveryChoice(/*seed=*/5, /*hands=*/3000);
  EXPECT_EQ(report.mismatches, 0) << report.firstMismatch;
}

// The seven-card rules against their definition: the best high (normal and 6+ ranking) and the
// smallest razz value of any five of the cards, over every rank multiset and every flush hand.
TEST(HandValue, SevenCardRulesAreTheBestFive) {
  auto fives = [](const THoleCards& cards, auto&& visit) {
    int places[7], k = 0;
    for (int i = 0; i < 7; i++)
      if (cards[i] != kNoCard) places[k++] = i;
    if (k <= 5) return visit(cards);
    for (int a = 0; a < k; a++)
      for (int b = a + 1; b < k; b++)
        for (int c = b + 1; c < k; c++)
          for (int d = c + 1; d < k; d++)
            for (int e = d + 1; e < k; e++)
              visit(THoleCards{cards[places[a]], cards[places[b]], cards[places[c]], cards[places[d]],
                               cards[places[e]], kNoCard, kNoCard});
  };
  int mismatches = 0;
  auto check = [&](const THoleCards& cards, bool sixPlusDeck, bool razz) {
    int high = 0, sixPlus = 0, lowest = 0x7FFFFFFF;
    fives(cards, [&](const THoleCards& five) {
      high = std::max(high, HandRules::SevenCardValue(five, false));
      if (sixPlusDeck) sixPlus = std::max(sixPlus, HandRules::SevenCardValue(five, true));
      if (razz) lowest = std::min(lowest, HandRules::RazzLowValue(AceLowRanks(five)));
    });
    bool same = HandRules::SevenCardValue(cards, false) == high &&
                (!sixPlusDeck || HandRules::SevenCardValue(cards, true) == sixPlus) &&
                (!razz || HandRules::RazzLowValue(AceLowRanks(cards)) == lowest);
    if (!same && mismatches++ < 5) ADD_FAILURE() << "not the best five of " << CardListText(cards);
  };
  auto inShortDeck = [](const THoleCards& cards) {
    return std::all_of(cards.begin(), cards.end(), [](int code) { return code == kNoCard || code >= 17; });
  };
  ForEachRankMultiset([&](const THoleCards& cards) { check(cards, inShortDeck(cards), true); });
  for (int suit = 1; suit <= 4; suit++)
    ForEachFlushHand(suit, [&](const THoleCards& cards, bool sixPlusDeck) { check(cards, sixPlusDeck, false); });
  EXPECT_EQ(mismatches, 0);
}

TEST(HandValue, TablesReportTheirSizes) {
  THandTablesInfo info = PrepareHandTables();
  EXPECT_GT(info.sevenBytes, 100000u);
  EXPECT_GT(info.fiveBytes, 0u);
  EXPECT_GT(info.sixPlusBytes, 0u);
  EXPECT_GT(info.omahaBytes, info.sevenBytes);
  EXPECT_GT(info.razzBytes, 0u);
  EXPECT_GT(info.sevenBuildMs, 0.0);
}

}  // namespace
