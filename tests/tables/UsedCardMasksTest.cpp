/*
 * Tests the functions that take cards and the value of their hand and return a string of 0s and 1s
 * marking the cards that make it. Fixed rows pin down which card is chosen when several would do
 * and where each game puts its cards in the string. A last test deals at random, marks the cards
 * and evaluates only the marked ones, which must give the value back. The value is an input in
 * each case, so it has to belong to the same cards and rules.
 */
#include "tables/UsedCardMasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/CardFixtures.h"
#include "support/HandSamples.h"
#include "tables/HandEval.h"
#include "tables/HandRules.h"

namespace {

// A value is six hex digits: the category, then five ranks with A for ten up to E for ace. So
// 0x4777EC is trips of sevens with ace and queen, and the marks follow the order in which the
// cards are given.
TEST(UsedCardMasks, SevenCardsByCategory) {
  struct Row {
    const char* what;
    const char* cards;
    bool sixPlus;
    int value;
    const char* mask;
  };
  const Row rows[] = {
      {"wheel straight flush: the ace counts", "Kh Ah 2h 3h 4h 5h Kd", false, 0x954321, "0111110"},
      {"quads and the first kicker", "Ac Kc Ad Ah As Kd 3h", false, 0x8EEEED, "1111100"},
      {"two trips: first two of the lower", "7c Kc Kd 7d Kh 7h 2s", false, 0x7DDD77, "1111100"},
      {"seven-card flush: the five highest", "2h Ah Kh Qh 9h 4h 7h", false, 0x6EDC97, "0111101"},
      {"straight: the first card of a doubled rank", "Tc 2h Ac Kd Qh Js Td", false, 0x5EDCBA, "1011110"},
      {"wheel", "5c 4d Kd 3h 2s Ac Kh", false, 0x554321, "1101110"},
      {"trips and kickers", "7c 2h 7d 7h As Qc 5d", false, 0x4777EC, "1011110"},
      {"two pair: the third pair gives one kicker", "Qh 2c Ac Kd Ad Kc Qs", false, 0x3EEDDC, "1011110"},
      {"pair and kickers", "2h Jc Jd 9h 8s 5c 4d", false, 0x2BB985, "0111110"},
      {"high card", "2h Ac Kd 9h 7s 5c 3d", false, 0x1ED975, "0111110"},
      {"6+ ace-to-nine straight", "Ah 6c 7d Kh Kc 8s 9h", true, 0x598765, "1110011"},
      {"6+ flush is category 7", "Ah Kh 9h 7h 6h Kd Ks", true, 0x7ED976, "1111100"},
      {"6+ full house is category 6", "Kh 9h Kd Ks 7c 7d 6s", true, 0x6DDD77, "1011110"},
      {"two aces alone: empty places stay unmarked", "Ah Ad - - - - -", false, 0x2EE000, "1100000"},
      {"showing quads: no kicker card", "9h 9s 9c 9d - - -", false, 0x899990, "1111000"},
      {"no hand", "Ah Ad Kc Kd Qs Js Ts", false, 0, "0000000"},
  };
  for (const Row& row : rows) {
    THoleCards cards = Seat(row.cards);
    EXPECT_EQ(UsedCardMask(cards, row.value, row.sixPlus), row.mask) << row.what;
    // Checks the row itself against the evaluator, so that a mistyped value is reported as a bad
    // row. The row with 0 is skipped because it asks for the mask of no hand at all.
    if (row.value != 0) {
      EXPECT_EQ(row.value, row.sixPlus ? EvalSixPlusHigh(cards) : EvalSevenHigh(cards)) << row.what << ": bad row";
    }
  }
}

TEST(UsedCardMasks, HoldemPutsTheBoardFirst) {
  TBoardCards board = Board("Kc Kd Kh 5c 5d");
  EXPECT_EQ(HoldemUsedCardMask(board, CardCodes("Ah")[0], CardCodes("As")[0], 0x7DDDEE, false), "1110011");
  // The board already holds kings full of fives. The 5h would serve as well, but board cards come
  // first in the search, so no hole card is marked.
  EXPECT_EQ(HoldemUsedCardMask(board, CardCodes("5h")[0], CardCodes("2s")[0], 0x7DDD55, false), "1111100");
}

TEST(UsedCardMasks, StudAndRazzLayout) {
  // Cards 1..6 at places 6..11; card 7 at place 12, or at place 5 with a common seventh card.
  THoleCards full = Seat("2c 3d Ac Ad Kc Kd Ah");
  EXPECT_EQ(StudUsedCardMask(full, kNoCard, 0x7EEEDD), "000000011111");
  // With a common seventh card the same hand moves its last mark from place 12 to place 5; the
  // other four stay at places 8 to 11.
  EXPECT_EQ(StudUsedCardMask(full, full[6], 0x7EEEDD), "000010011110");

  // The ace counts as 1 here, so the digits 5, 4, 3, 2, 1 mark one card each. Of the two threes
  // the first is taken, and the king stays unmarked.
  EXPECT_EQ(RazzUsedCardMask(Seat("Kc 2d 3h 3s 5c Ad 4h"), kNoCard, 0x154321), "000000110111");
  // A pair marks two different cards of its rank.
  THoleCards pairs = Seat("2c 2d 3h 3s 4c 4d 5h");
  EXPECT_EQ(RazzUsedCardMask(pairs, pairs[6], 0x222543), "000011110100");
  // Marks may fall on down cards: the first unmarked card of each rank.
  EXPECT_EQ(RazzUsedCardMask(Seat("2c 3d 7h 3s - - -"), kNoCard, 0x173000), "000000110000");
}

TEST(UsedCardMasks, OmahaMarksThreeBoardAndTwoHoleCards) {
  struct Row {
    const char* what;
    const char* hole;
    const char* board;
    int value;
    const char* mask;
  };
  // The first five places are the board's, even on the flop where only three are filled. The hole
  // cards follow, so four of them give 9 characters and six give 11.
  const Row rows[] = {
      {"aces full of deuces", "Ac Ad Kc Kd", "Ah Kh 7s 2c 2d", 0x7EEE22, "100111100"},
      {"flush", "Ah 3h Kc Kd", "Qh 9h 2h 7c 4s", 0x6EC932, "111001100"},
      {"Omaha-6 uses its last cards", "Kc Qd 4s 5s 7c 7d", "7h 9h 2c 2d Ts", 0x777722, "10110000011"},
      {"a value no choice makes", "Ac Ad Kc Kd", "Ah Kh 7s 2c 2d", 0x100000, "000000000"},
      {"on the flop", "Ac Ad Kc Kd", "Ah 7s 2c", 0x4EEE72, "111001100"},
  };
  for (const Row& row : rows) {
    std::vector<int> hole = CardCodes(row.hole);
    EXPECT_EQ(OmahaUsedCardMask(Board(row.board), hole.data(), static_cast<int>(hole.size()), row.value), row.mask)
        << row.what;
  }
}

// Over random deals: every mask marks exactly five cards, and those five alone are worth the
// value they were asked for (the three board and two hole cards of Omaha, the group-ordered
// ranks of razz).
TEST(UsedCardMasks, MarkedCardsMakeTheValue) {
  // The fixed seed makes each run deal the same hands, so a failure can be repeated.
  std::mt19937 rng(3);
  // The cards of the marked places, padded to seven.
  auto marked = [](const std::string& mask, const std::vector<int>& cards) {
    // Collects at most seven cards, the size of the array. A mask with too many marks still gives
    // a count other than 5 and fails.
    THoleCards five{};
    int k = 0;
    for (size_t i = 0; i < mask.size(); i++)
      if (mask[i] == '1' && k < 7) five[k++] = cards[i];
    return std::pair{five, k};
  };
  int failures = 0;
  auto expect = [&](bool ok, const char* what, const std::vector<int>& cards, const std::string& mask) {
    // Each failure is counted, but only the first five are printed, so that a broken function does
    // not flood the log with thousands of lines.
    if (!ok && failures++ < 5)
      ADD_FAILURE() << what << " [" << HandText(cards.data(), static_cast<int>(cards.size())) << "] mask " << mask;
  };
  for (int h = 0; h < 20000; h++) {
    bool sixPlus = h % 4 == 1;
    // A quarter of the deals are six-plus. Their cards start at code 17 instead of 1, which leaves
    // out sixteen cards, the four ranks below the six.
    std::vector<int> cards = DealCards(rng, sixPlus ? 17 : 1, 7);
    THoleCards seven{cards[0], cards[1], cards[2], cards[3], cards[4], cards[5], cards[6]};
    int value = sixPlus ? EvalSixPlusHigh(seven) : EvalSevenHigh(seven);
    std::string mask = UsedCardMask(seven, value, sixPlus);
    auto [five, k] = marked(mask, cards);
    // The marked cards are valued by HandRules, not by the evaluator that gave the value, so the
    // two also check each other.
    expect(k == 5 && HandRules::SevenCardValue(five, sixPlus) == value, "seven", cards, mask);

    int razz = HandRules::RazzLowValue(AceLowRanks(seven));
    std::string razzMask = RazzUsedCardMask(seven, kNoCard, razz);
    // Joins places 6 to 11 and place 12 into seven characters in the order of the cards, which is
    // what marked expects.
    std::string razzSeven = razzMask.substr(5, 6) + razzMask.substr(11, 1);
    auto [low, lowCount] = marked(razzSeven, cards);
    expect(lowCount == 5 && HandRules::RazzLowValue(AceLowRanks(low)) == razz, "razz", cards, razzMask);

    int n = 4 + h % 3;
    std::vector<int> omaha = DealCards(rng, 1, n + 5);  // hole cards, then the board
    TBoardCards board{omaha[n], omaha[n + 1], omaha[n + 2], omaha[n + 3], omaha[n + 4]};
    int high = EvalOmahaHigh(omaha.data(), n, board.data());
    std::string omahaMask = OmahaUsedCardMask(board, omaha.data(), n, high);
    // The deal holds the hole cards first, but the mask begins with the board, so the cards are
    // put in the mask's order before they are picked.
    std::vector<int> places(board.begin(), board.end());
    places.insert(places.end(), omaha.begin(), omaha.begin() + n);
    auto [chosen, count] = marked(omahaMask, places);
    // Three marks among the first five places, with five in all, leave exactly two for the hole
    // cards, as Omaha demands.
    int onBoard = static_cast<int>(std::count(omahaMask.begin(), omahaMask.begin() + 5, '1'));
    expect(count == 5 && onBoard == 3 && HandRules::SevenCardValue(chosen, false) == high, "omaha", omaha, omahaMask);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
