/*
 * Works backwards from a finished hand value to the cards that make it. The seven-card path
 * unpacks the value into a category and five ranks, then marks matching places by rank, and by
 * suit for flushes; Hold'em only orders its cards for that path, and stud spreads its seven marks
 * over twelve places. Razz matches ace-low ranks directly, while Omaha tries its three-plus-two
 * combinations until one evaluates to the value. Nothing is kept between calls.
 */
#include "tables/UsedCardMasks.h"

#include <algorithm>

#include "tables/HandEval.h"
#include "tables/HandRules.h"

namespace {

// Twelve places: cards 1..6 at places 6..11, card 7 at place 12 or, with a common seventh card,
// at place 5.
std::string StudLayout(const std::string& seven, int com7) {
  std::string mask(12, '0');
  for (int i = 0; i < 6; i++) mask[5 + i] = seven[i];
  // With marks 1010101, a card 7 of the player's own gives 000001010101, and a common one gives
  // 000011010100.
  mask[com7 != kNoCard ? 4 : 11] = seven[6];
  return mask;
}

}  // namespace

std::string UsedCardMask(const THoleCards& codes, int value, bool sixPlus) {
  THoleCards cards{};  // as the evaluators read them
  for (int i = 0; i < 7; i++) cards[i] = HandRules::CardOf(codes[i]);
  std::string mask(7, '0');
  if (value < MakeHandValue(hcHighCard, 0, 0, 0, 0, 0)) return mask;
  int r[5];
  for (int i = 0; i < 5; i++) r[i] = HandValueRank(value, i + 1);
  int suitCount[5] = {};
  for (int code : cards) suitCount[CardSuit(code)]++;
  int flushSuit = 0;
  // Seven cards can hold five of only one suit, so at most one suit qualifies; flushSuit stays 0
  // otherwise.
  for (int suit = 4; suit >= 1; suit--)
    if (suitCount[suit] >= 5) flushSuit = suit;

  // An empty place is never marked, whatever rank 0 in the value would say.
  auto markAll = [&](int rank) {
    for (int i = 0; i < 7; i++)
      if (rank != 0 && CardRank(cards[i]) == rank) mask[i] = '1';
  };
  auto markFirst = [&](int rank, int suit, int howMany) {
    for (int i = 0; i < 7 && howMany > 0 && rank != 0; i++)
      if (CardRank(cards[i]) == rank && (suit == 0 || CardSuit(cards[i]) == suit)) mask[i] = '1', howMany--;
  };
  auto readStraight = [&]() {
    // In 6+ a nine-high straight reads 9 8 7 6 5, but its last card is an ace, so 5 becomes 14.
    // This must run before the ranks are marked.
    if (r[4] == 1 || (sixPlus && r[4] == 5)) r[4] = 14;  // the ace below the five (6+: below the six)
  };

  int category = HandValueCategory(value);
  int flush = sixPlus ? 7 : hcFlush, fullHouse = sixPlus ? 6 : hcFullHouse;
  if (category == hcStraightFlush) {
    readStraight();
    for (int rank : r) markFirst(rank, flushSuit, 1);
  } else if (category == hcFourOfAKind) {
    markAll(r[0]);
    markFirst(r[4], 0, 1);
  } else if (category == fullHouse) {
    markAll(r[0]);
    // Two sets of three can meet in seven cards: with K K K Q Q Q 9 the value uses only two
    // queens.
    markFirst(r[3], 0, 2);
  } else if (category == flush) {
    for (int rank : r) markFirst(rank, flushSuit, 1);
  } else if (category == hcStraight) {
    readStraight();
    for (int rank : r) markFirst(rank, 0, 1);
  } else if (category == hcThreeOfAKind) {
    for (int rank : {r[0], r[3], r[4]}) markAll(rank);
  } else if (category == hcTwoPair) {
    markAll(r[0]);
    markAll(r[2]);
    // The fifth card may itself be paired: A A K K Q Q 9 lights one queen, not both.
    markFirst(r[4], 0, 1);
  } else if (category == hcPair) {
    for (int rank : {r[0], r[2], r[3], r[4]}) markAll(rank);
  } else {
    for (int rank : r) markAll(rank);
  }
  return mask;
}

std::string HoldemUsedCardMask(const TBoardCards& board, int hole1, int hole2, int value, bool sixPlus) {
  return UsedCardMask({board[0], board[1], board[2], board[3], board[4], hole1, hole2}, value, sixPlus);
}

std::string StudUsedCardMask(const THoleCards& cards, int com7, int value) {
  return StudLayout(UsedCardMask(cards, value, false), com7);
}

std::string RazzUsedCardMask(const THoleCards& cards, int com7, int razzValue) {
  std::string seven(7, '0');
  for (int i = 1; i <= 5; i++) {
    int rank = HandValueRank(razzValue, i);
    if (rank == 0) continue;
    for (int p = 0; p < 7; p++) {
      // Skipping places already marked lets a rank that occurs twice in the value light two
      // different cards.
      if (seven[p] == '0' && HandRules::AceLowRank(cards[p]) == rank) {
        seven[p] = '1';
        break;
      }
    }
  }
  return StudLayout(seven, com7);
}

std::string OmahaUsedCardMask(const TBoardCards& board, const int* hole, int n, int value) {
  n = std::clamp(n, 0, 6);
  std::string mask(5 + n, '0');
  // The first three board places and two hole places, lowest places first, whose five cards
  // are worth the value.
  for (int x = 0; x < 5; x++)
    for (int y = x + 1; y < 5; y++)
      for (int z = y + 1; z < 5; z++)
        for (int i = 0; i < n; i++)
          for (int j = i + 1; j < n; j++) {
            THoleCards five{board[x], board[y], board[z], hole[i], hole[j], kNoCard, kNoCard};
            // An empty place would leave fewer than five real cards to evaluate, so such a
            // combination is passed over.
            if (std::any_of(five.begin(), five.begin() + 5, [](int c) { return HandRules::CardOf(c) == kNoCard; }))
              continue;
            if (EvalSevenHigh(five) != value) continue;
            for (int p : {x, y, z, 5 + i, 5 + j}) mask[p] = '1';
            return mask;
          }
  return mask;
}
