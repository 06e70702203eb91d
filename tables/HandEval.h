#pragma once
// The fast hand evaluators the tables use. Each returns exactly the value of the matching
// step-by-step routine in tables/HandRules.h, for every input; only the method differs.
//
// Method (tables/HandLookup.h). Summing one 64-bit entry per card gives a key of the hand's rank
// multiset, its card count and suit counters that flag a flush. A hand of exactly seven cards
// (five for the five-card path) without a flush goes through one perfect hash to a slot and
// reads its value in one table; a flush reads the flush suit's rank mask in a table instead;
// fewer cards read a second table of the same shape.
// Omaha and Courchevel read, for the board's rank pattern and each pair of hole ranks, the best
// two-plus-three hand of those ranks from one table (16 bits an entry), take the best
// pair, and compare it with the flush (or straight flush) the board's suit allows.
// Lows use rank masks and a few bit operations.
// Many hands a call (EvalSevenHighMany, EvalSevenHighManyBytes, EvalRazzMany, EvalSixPlusHighMany,
// EvalStudLowMany, EvalFiveHighMany): with 512-bit vectors, sixteen hands' codes are transposed
// (their low bytes packed, then one byte permute a card) so that each lane sums one hand's rank
// key and suit counters (the same sums as the lanes above), then the sixteen table reads go out
// together while the next sixteen hands' keys are worked out; a block's first flush is read
// without a branch. A block whose places are all cards skips the per-card empty-place test; any
// other block goes hand by hand. Stud low ORs the cards' low-rank bits the same way and reads the sixteen values in
// one gather; five-card hands read slots and values by gathers. Without them, seven-card hands
// of the slot-table games (high of ints, razz, 6+) go in two passes a block (see
// EvalSevenHighMany); five-card, stud-low and byte hands one at a time.
//
// Tables are built on first use (thread-safe); PrepareHandTables builds them all up front.
//
// Inputs. A code is read through its low byte: 1..52 there is a card, anything else (0, the
// hidden 53, garbage) an empty place, exactly as the step-by-step rules read it. Seven empty
// places are the empty hand: high value 0x100000 (high card with no ranks, as the rules give),
// razz value 0, no low. The cards of a hand are distinct; a debug build checks that and reports
// a repeated card through the handler below. A hand with repeated cards (a rank five times or
// more, say) still never reads outside a table: it gets some defined value, which means
// nothing. Incomplete Omaha hands and 6+ hands holding cards below the six go to the rules.
#include <cstddef>
#include <cstdint>

#include "tables/Cards.h"
#include "tables/HandLookup.h"

// The value of the empty hand (seven empty places) in both the fast and the step-by-step
// routines: the high-card category with no ranks.
constexpr int kEmptyHandValue = 0x100000;

// High value of up to seven cards (0 = empty place), normal ranking.
// Inline: showdowns and the hand helper call it in loops over the seats.
inline int EvalSevenHigh(const int* c) {
  namespace L = HandLookup;
#ifndef NDEBUG
  L::CheckDistinct(c, 7);
#endif
  const L::TSevenTables& t = L::Seven();
  const uint64_t* lo = L::kCards.lo.data();
  uint64_t sum = L::kSevenBias + lo[L::Lane(c[0])] + lo[L::Lane(c[1])] + lo[L::Lane(c[2])] + lo[L::Lane(c[3])] +
                 lo[L::Lane(c[4])] + lo[L::Lane(c[5])] + lo[L::Lane(c[6])];
  if (sum & (L::kSuitFlags | L::kCountFlag)) return L::SevenHighSlow(c, sum);
  return static_cast<int>(t.high[t.hash.Index(sum)]);
}
inline int EvalSevenHigh(const THoleCards& cards) { return EvalSevenHigh(cards.data()); }

// The same for seven codes held in bytes (1..52 a card, any other byte an empty place): the
// compact form for hands kept by the million (a quarter of the memory traffic of ints).
inline int EvalSevenHigh(const uint8_t* c) {
  namespace L = HandLookup;
#ifndef NDEBUG
  const int codes[7] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
  L::CheckDistinct(codes, 7);
#endif
  const L::TSevenTables& t = L::Seven();
  const uint64_t* lo = L::kCards.lo.data();
  uint64_t sum = L::kSevenBias + lo[c[0]] + lo[c[1]] + lo[c[2]] + lo[c[3]] + lo[c[4]] + lo[c[5]] + lo[c[6]];
  if (sum & (L::kSuitFlags | L::kCountFlag)) return L::SevenHighSlowBytes(c, sum);
  return static_cast<int>(t.high[t.hash.Index(sum)]);
}

// The same for five places (0 = empty place): a flop, or one five-card hand.
inline int EvalFiveHigh(const int* c) {
#ifndef NDEBUG
  HandLookup::CheckDistinct(c, 5);
#endif
  return HandLookup::FiveHighOf(HandLookup::Seven(), c);
}

// A prepared hand: the summed lanes of its cards. A Hold'em table prepares the board once as
// its cards come and extends a copy by each seat's hole cards. At most seven cards.
struct THandKey {
  uint64_t lo = 0, hi = 0;

  THandKey& Add(int code) {
#ifndef NDEBUG
    if (hi & HandLookup::kCards.hi[HandLookup::Lane(code)]) HandLookup::ReportRepeatedCard(&code, 1);
#endif
    lo += HandLookup::kCards.lo[HandLookup::Lane(code)];
    hi += HandLookup::kCards.hi[HandLookup::Lane(code)];
    return *this;
  }
  THandKey With(int code) const { return THandKey(*this).Add(code); }
  static THandKey Of(const int* codes, int n) {
    THandKey key;
    for (int i = 0; i < n; i++) key.Add(codes[i]);
    return key;
  }
};
// High value of a prepared hand (normal ranking): EvalSevenHigh of its cards.
inline int EvalSevenHigh(const THandKey& key) {
  namespace L = HandLookup;
  const L::TSevenTables& t = L::Seven();
  uint64_t sum = L::kSevenBias + key.lo;
  if (sum & (L::kSuitFlags | L::kCountFlag)) return L::HighOfSums(sum, key.hi);
  return static_cast<int>(t.high[t.hash.Index(sum)]);
}

// The same under the 6+ Hold'em ranking.
inline int EvalSixPlusHigh(const int* c) {
  namespace L = HandLookup;
#ifndef NDEBUG
  L::CheckDistinct(c, 7);
#endif
  const L::TSixPlusTables& t = L::SixPlus();  // built after the seven-card hashes
  const L::TSevenTables& s = L::gTables.seven;
  const uint64_t* lo = L::kCards.lo.data();
  uint64_t sum = L::kSevenBias + lo[L::Lane(c[0])] + lo[L::Lane(c[1])] + lo[L::Lane(c[2])] + lo[L::Lane(c[3])] +
                 lo[L::Lane(c[4])] + lo[L::Lane(c[5])] + lo[L::Lane(c[6])];
  if (sum & (L::kSuitFlags | L::kCountFlag | L::kBelowSixMask)) return L::SixPlusSlow(c, sum);
  return static_cast<int>(t.seven[s.hash.Index(sum)]);
}
inline int EvalSixPlusHigh(const THoleCards& cards) { return EvalSixPlusHigh(cards.data()); }

// Razz value of seven places (aces low, pairs count against); 0 when all are empty.
inline int EvalRazz(const int* c) {
  namespace L = HandLookup;
#ifndef NDEBUG
  L::CheckDistinct(c, 7);
#endif
  const L::TRazzTables& t = L::Razz();  // built after the seven-card hashes
  const L::TSevenTables& s = L::gTables.seven;
  const uint64_t* lo = L::kCards.lo.data();
  uint64_t sum = L::kSevenBias + lo[L::Lane(c[0])] + lo[L::Lane(c[1])] + lo[L::Lane(c[2])] + lo[L::Lane(c[3])] +
                 lo[L::Lane(c[4])] + lo[L::Lane(c[5])] + lo[L::Lane(c[6])];
  if (sum & L::kCountFlag) return L::RazzFewer(sum);
  return static_cast<int>(t.seven[s.hash.Index(sum)]);
}

// Stud eight-or-better low value of seven places; kNoLow when there is none.
inline int EvalStudLow(const int* c) {
  namespace L = HandLookup;
#ifndef NDEBUG
  L::CheckDistinct(c, 7);
#endif
  const uint8_t* bits = L::kLowBits.data();
  uint32_t mask = bits[L::Lane(c[0])] | bits[L::Lane(c[1])] | bits[L::Lane(c[2])] | bits[L::Lane(c[3])] |
                  bits[L::Lane(c[4])] | bits[L::Lane(c[5])] | bits[L::Lane(c[6])];
  return L::kLowByMask[mask];
}

// High values (normal ranking) of `count` hands of seven places each, laid one after another:
// values[i] = EvalSevenHigh(hands + 7 * i), for every input. For many hands at once (showdown
// batches, equity runs): on processors with 512-bit vectors sixteen hands at a time go through
// the card-to-key work together and every hand's table reads are issued together; elsewhere
// blocks of 64 hands go in two passes, every slot first (its value's line asked for, the rare
// hands listed rather than branched on), then every value, with the hands ahead fetched early.
// Either way the hands stream from memory at a fraction of the cost of one call per hand.
// `values` must not overlap `hands`.
void EvalSevenHighMany(const int* hands, size_t count, int* values);
// The same for hands of seven byte codes each (the compact form above): values[i] =
// EvalSevenHigh(hands + 7 * i), a quarter of the memory traffic of ints.
void EvalSevenHighManyBytes(const uint8_t* hands, size_t count, int* values);
// The same for razz: values[i] = EvalRazz(hands + 7 * i).
void EvalRazzMany(const int* hands, size_t count, int* values);
// The same for 6+ Hold'em: values[i] = EvalSixPlusHigh(hands + 7 * i).
void EvalSixPlusHighMany(const int* hands, size_t count, int* values);
// The same for stud low: values[i] = EvalStudLow(hands + 7 * i).
void EvalStudLowMany(const int* hands, size_t count, int* values);
// High values of `count` hands of five places each (0 = empty place), one after another:
// values[i] = EvalFiveHigh(hands + 5 * i); sixteen at a time with 512-bit byte permutes.
void EvalFiveHighMany(const int* hands, size_t count, int* values);

// Two-plus-three high value of n hole cards (4, 5 or 6) and five board cards.
int EvalOmahaHigh(const int* hole, int n, const int* board5);
// Two-plus-three eight-or-better low value; kNoLow when there is none.
int EvalOmahaLow(const int* hole, int n, const int* board5);

// A debug build calls this with the codes of a hand that holds some card twice (for a prepared
// hand, with the card added twice). The default handler stops the program; tests that feed impossible
// hands on purpose install their own. Returns the handler it replaces.
using TRepeatedCardHandler = void (*)(const int* codes, int n);
TRepeatedCardHandler SetRepeatedCardHandler(TRepeatedCardHandler handler);

struct THandTablesInfo {
  size_t sevenBytes = 0;  // seven-card high: card lanes, hashes, values, flush values
  size_t fiveBytes = 0;   // the direct five-card path
  size_t sixPlusBytes = 0;
  size_t razzBytes = 0;   // beyond the shared hashes
  size_t omahaBytes = 0;  // board hash, pair table, packed pattern table, values
  size_t lowBytes = 0;
  double sevenBuildMs = 0;  // hashes and values
  double sixPlusBuildMs = 0;
  double razzBuildMs = 0;
  double omahaBuildMs = 0;  // built with razz and 6+ on a second thread beside the seven-card tables
};
// Builds every table now (the server calls it at start) and reports their sizes and build times.
THandTablesInfo PrepareHandTables();
