#pragma once
// The hand rules written out step by step: the readable statement of what every hand is worth.
//
// These routines follow the rules category by category, exactly as a dealer would apply them.
// The fast evaluators (tables/HandEval.h) must return the same value for every input; the tests
// compare the two over every 5-, 6- and 7-card hand and millions of Omaha and stud hands. The
// server itself uses these only where speed does not matter (an Omaha board not yet complete).
// A card code is read through its low byte: 1..52 there is a card, anything else an empty place.
#include <array>

#include "tables/Cards.h"

namespace HandRules {

// The card a code stands for in a hand: its low byte when that is 1..52, else 0 (no card).
int CardOf(int code);

using Ranks5 = std::array<int, 5>;

// Seven card codes sorted highest first (so by rank, then spades, hearts, diamonds, clubs),
// their ranks in the same order (0 for an empty place) and the count of each rank 2..14.
struct SortedCards {
  std::array<int, 7> codes{};
  std::array<int, 7> ranks{};
  std::array<int, 15> count{};
};
SortedCards SortCards(const THoleCards& cards);

// Seven-card building blocks. Each returns whether the category is there and, when it is,
// fills r1..r5 in the order of the value layout.
int FlushSuit(const SortedCards& s);  // first suit 1..4 with five or more cards; 0 when none
bool HasRank(const std::array<int, 7>& ranks, int rank);
bool FindStraight(const std::array<int, 7>& ranks, bool sixPlus, Ranks5& r);
bool FindStraightFlush(const SortedCards& s, bool sixPlus, Ranks5& r);
bool FindFourOfAKind(const SortedCards& s, Ranks5& r);
bool FindFullHouse(const SortedCards& s, Ranks5& r);
bool FindFlush(const SortedCards& s, Ranks5& r);
bool FindThreeOfAKind(const SortedCards& s, Ranks5& r);
bool FindTwoPair(const SortedCards& s, Ranks5& r);
bool FindPair(const SortedCards& s, Ranks5& r);

// The high value of up to seven cards (Hold'em, 6+ Hold'em with sixPlus, stud).
int SevenCardValue(const THoleCards& cards, bool sixPlus);

// Omaha and Courchevel: n hole cards (4, 5 or 6) sorted highest first, the board likewise,
// rank counts on each side. Every hand uses exactly two hole cards and three board cards.
struct OmahaCards {
  std::array<int, 6> hole{};
  std::array<int, 5> board{};
  int n = 0;
  std::array<int, 15> inHand{};   // H(x)
  std::array<int, 15> onBoard{};  // B(x)
};
OmahaCards SortOmaha(const int* hole, int n, const TBoardCards& board);

int BoardFlushSuit(const OmahaCards& c);  // first suit with three or more board cards; 0 when none
void SortFiveDesc(Ranks5& r);
bool OmahaFindStraightFlush(const OmahaCards& c, Ranks5& r);
bool OmahaFindFourOfAKind(const OmahaCards& c, Ranks5& r);
bool OmahaFindFullHouse(const OmahaCards& c, Ranks5& r);
bool OmahaFindFlush(const OmahaCards& c, Ranks5& r);
bool OmahaFindStraight(const OmahaCards& c, Ranks5& r);
bool OmahaFindThreeOfAKind(const OmahaCards& c, Ranks5& r);
bool OmahaFindTwoPair(const OmahaCards& c, Ranks5& r);
bool OmahaFindPair(const OmahaCards& c, Ranks5& r);
void OmahaHighCard(const OmahaCards& c, Ranks5& r);

// The two-plus-three high value; hole holds n codes (n clamped to 0..6).
int OmahaValue(const int* hole, int n, const TBoardCards& board);

// The eight-or-better low under the two-plus-three rule: five ace-low ranks ascending, or all 15.
Ranks5 OmahaLowValue(const int* hole, const TBoardCards& board, int n);
// Low value of those ranks: kNoLow unless the fifth is at most 8.
int OmahaLowHandValue(const int* hole, int n, const TBoardCards& board);
// Stud eight-or-better low of a seat's seven places; kNoLow when fewer than five low ranks.
int StudLowValue(const THoleCards& cards);

// Razz: rewrites seven ace-low ranks (0 = empty) in group order (quads, trips, pairs, singles,
// each from the highest rank down, empties last) and returns the number of non-empty places.
int RazzGroupOrder(std::array<int, 7>& ranks);
// The razz value of seven ace-low ranks; 0 when all are empty.
int RazzLowValue(std::array<int, 7> ranks);
// Its last steps: the value of the first five places i[0..4] of a group order with c non-empty
// places (c at most 5); 0 when c is 0.
int RazzValueOfGroupOrder(const int* i, int c);
// Ace-low rank of a card code (ace = 1), 0 for no card (the code read as CardOf reads it).
int AceLowRank(int code);

}  // namespace HandRules
