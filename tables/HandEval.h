#pragma once
// The fast hand evaluators the tables use. Each returns exactly the value of the matching
// step-by-step routine in tables/HandRules.h, for every input; only the method differs.
//
// Method (tables/HandLookup.h). Summing one 16-byte entry per card gives a 32-bit key of the
// hand's rank multiset, its card count, suit counters that flag a flush, and a rank mask per
// suit. The key goes through a minimal perfect hash to a class and the class to its value; a
// flush reads the flush suit's rank mask in a table instead.
// Omaha and Courchevel read, for the board's rank pattern and each pair of hole ranks, the best
// two-plus-three hand of those ranks from one packed table (13 bits an entry), take the best
// pair, and compare it with the flush (or straight flush) the board's suit allows.
// Lows use rank masks and a few bit operations.
//
// Tables are built on first use (thread-safe); PrepareHandTables builds them all up front.
// Cards within a hand are distinct. A code is read through its low byte: 1..52 there is a card,
// anything else (0, the hidden 53, garbage) an empty place, exactly as the step-by-step rules
// read it. Incomplete Omaha hands and 6+ hands holding cards below the six go to those rules.
#include <cstddef>

#include "tables/Cards.h"
#include "tables/HandLookup.h"

// High value of up to seven cards (0 = empty place), normal ranking.
// Inline: showdowns and the hand helper call it in loops over the seats.
inline int EvalSevenHigh(const int* c) {
  namespace L = HandLookup;
  const L::TSevenTables& t = L::Seven();
  const uint64_t* lo = L::kCards.lo.data();
  uint64_t sum = L::kFiveOfASuitBias + lo[L::Lane(c[0])] + lo[L::Lane(c[1])] + lo[L::Lane(c[2])] +
                 lo[L::Lane(c[3])] + lo[L::Lane(c[4])] + lo[L::Lane(c[5])] + lo[L::Lane(c[6])];
  if (sum & L::kSuitFlags) return L::SevenFlush(c, sum);
  return t.High(sum);
}
inline int EvalSevenHigh(const THoleCards& cards) { return EvalSevenHigh(cards.data()); }
// The same under the 6+ Hold'em ranking.
int EvalSixPlusHigh(const int* cards7);
inline int EvalSixPlusHigh(const THoleCards& cards) { return EvalSixPlusHigh(cards.data()); }
// Two-plus-three high value of n hole cards (4, 5 or 6) and five board cards.
int EvalOmahaHigh(const int* hole, int n, const int* board5);
// Two-plus-three eight-or-better low value; kNoLow when there is none.
int EvalOmahaLow(const int* hole, int n, const int* board5);
// Stud eight-or-better low value of seven places; kNoLow when there is none.
int EvalStudLow(const int* cards7);
// Razz value of seven places (aces low, pairs count against); 0 when all are empty.
int EvalRazz(const int* cards7);

struct THandTablesInfo {
  size_t sevenBytes = 0;  // seven-card high: card entries, hash, classes, flush classes, values
  size_t sixPlusBytes = 0;
  size_t razzBytes = 0;   // beyond the shared hash
  size_t omahaBytes = 0;  // board hash, pair table, packed pattern table, values
  size_t lowBytes = 0;
  double sevenBuildMs = 0;  // hash and classes
  double razzBuildMs = 0;
  double omahaBuildMs = 0;  // built with razz on a second thread beside the seven-card tables
};
// Builds every table now (the server calls it at start) and reports their sizes and build times.
THandTablesInfo PrepareHandTables();
