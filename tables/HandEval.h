#pragma once
// The fast hand evaluators the tables use. Each returns exactly the value of the matching
// step-by-step routine in tables/HandRules.h, for every input; only the method differs.
//
// Method. Every card code indexes a 16-byte entry. Summing the entries of a hand gives, in one
// 64-bit lane, a 32-bit key of the hand's rank multiset (each rank's weight premultiplied so the
// sum is already well mixed), a card count and four biased suit counters whose top bits flag a
// flush; in the other lane, one 13-bit rank mask per suit. The key goes through a minimal
// perfect hash (tables/TRankHash.h) to a 16-bit class, and the class to its value. A flagged
// flush reads the flush suit's rank mask in a 8192-entry table instead.
// Omaha and Courchevel read, for the board's rank pattern and each pair of hole ranks, the best
// two-plus-three hand of those ranks from one packed table (13 bits an entry), take the best
// pair, and compare it with the flush (or straight flush) the board's suit allows.
// Lows use rank masks and a few bit operations.
//
// Tables are built on first use (thread-safe); PrepareHandTables builds them all up front.
// Card codes are 0 (empty) or 1..52, all distinct within a hand; any other code is handled by
// the step-by-step routines, so even then the answer is the same.
#include <cstddef>

#include "tables/Cards.h"

// High value of up to seven cards (0 = empty place), normal ranking.
int EvalSevenHigh(const int* cards7);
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
  double sevenBuildMs = 0;  // hash, classes and razz
  double omahaBuildMs = 0;
};
// Builds every table now (the server calls it at start) and reports their sizes and build times.
THandTablesInfo PrepareHandTables();
