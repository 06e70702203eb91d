#include "tables/HandEval.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tables/HandRules.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace HandLookup;

namespace {

// Rank mask with the ace also below the deuce: bit 0 = ace low, bit k = rank k + 1.
inline uint32_t StraightMask(uint32_t rankMask) { return (rankMask << 1) | (rankMask >> 12); }

// ---------------------------------------------------------------------------------------------
// Values from rank masks, used to fill the tables

// Ranks of the highest bits of a rank mask (bit i = rank i + 2), 0 once the mask runs out.
struct TopRanks {
  uint32_t mask;
  int Next() {
    if (mask == 0) return 0;
    int index = 31 - __builtin_clz(mask);
    mask &= ~(1u << index);
    return index + 2;
  }
};
constexpr uint32_t RankBit(int rank) { return rank >= 2 ? 1u << (rank - 2) : 0; }

// The categories of the seven-card rules on rank masks (bit i = rank index i, deuce first):
// ranks present, held twice or more, three times or more, four times; at most seven cards.
struct TRankMasks {
  uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
};
int HighFromMasks(const TRankMasks& m) {
  auto [m1, m2, m3, m4] = m;
  if (m4 != 0) {
    int q = TopRanks{m4}.Next();
    return MakeHandValue(hcFourOfAKind, q, q, q, q, TopRanks{m1 & ~RankBit(q)}.Next());
  }
  int trips = TopRanks{m3}.Next();
  if (trips != 0) {
    if (int p = TopRanks{m2 & ~RankBit(trips)}.Next()) return MakeHandValue(hcFullHouse, trips, trips, trips, p, p);
  }
  uint32_t e = StraightMask(m1);
  if (uint32_t covered = e & e >> 1 & e >> 2 & e >> 3 & e >> 4) {
    int top = 31 - __builtin_clz(covered) + 5;
    return MakeHandValue(hcStraight, top, top - 1, top - 2, top - 3, top - 4);
  }
  if (trips != 0) {
    TopRanks k{m1 & ~RankBit(trips)};
    int k1 = k.Next(), k2 = k.Next();
    return MakeHandValue(hcThreeOfAKind, trips, trips, trips, k1, k2);
  }
  TopRanks pairs{m2};
  int high = pairs.Next(), low = pairs.Next();
  if (low != 0) return MakeHandValue(hcTwoPair, high, high, low, low, TopRanks{m1 & ~RankBit(high) & ~RankBit(low)}.Next());
  if (high != 0) {
    TopRanks k{m1 & ~RankBit(high)};
    int k1 = k.Next(), k2 = k.Next(), k3 = k.Next();
    return MakeHandValue(hcPair, high, high, k1, k2, k3);
  }
  TopRanks k{m1};
  int r1 = k.Next(), r2 = k.Next(), r3 = k.Next(), r4 = k.Next();
  return MakeHandValue(hcHighCard, r1, r2, r3, r4, k.Next());
}

// Razz from rank masks. exactly[k] holds the ace-low ranks held exactly k times (bit r - 1).
// Dropping the first card of the group order moves the highest rank of the biggest group down
// one group; two drops from seven cards, one from six. Then the first five places are read.
int RazzFromMasks(const TRankMasks& m, int c) {
  auto aceLow = [](uint32_t mask) { return ((mask << 1) | (mask >> 12)) & 0x1FFF; };
  uint32_t exactly[5] = {0, aceLow(m.m1 & ~m.m2), aceLow(m.m2 & ~m.m3), aceLow(m.m3 & ~m.m4), aceLow(m.m4)};
  for (int drops = c == 7 ? 2 : c == 6 ? 1 : 0; drops > 0; drops--, c--) {
    int g = 4;
    while (exactly[g] == 0) g--;
    uint32_t top = 1u << (31 - __builtin_clz(exactly[g]));
    exactly[g] &= ~top;
    exactly[g - 1] |= top;
  }
  int i[5] = {}, k = 0;
  for (int g = 4; g >= 1 && k < 5; g--)
    for (uint32_t left = exactly[g]; left != 0 && k < 5;) {
      int index = 31 - __builtin_clz(left);
      left &= ~(1u << index);
      for (int j = 0; j < g && k < 5; j++) i[k++] = index + 1;
    }
  return HandRules::RazzValueOfGroupOrder(i, c);
}

// Best five of one suit's ranks (five or more): the straight flush, else the five highest.
int FlushFromMask(uint32_t mask, bool sixPlus) {
  int category = sixPlus ? 7 : hcFlush;
  uint32_t e = StraightMask(mask);
  for (int top = 14; top >= (sixPlus ? 9 : 5); top--) {
    bool all = true;
    for (int r = top; r > top - 5 && all; r--) {
      int rank = sixPlus && r == 5 ? 14 : r;  // 6+: the ace stands below the six
      all = (e >> (rank - 1)) & 1;
    }
    if (all) return MakeHandValue(hcStraightFlush, top, top - 1, top - 2, top - 3, top - 4);
  }
  int r[5] = {};
  int k = 0;
  for (int rank = 14; rank >= 2 && k < 5; rank--)
    if ((mask >> (rank - 2)) & 1) r[k++] = rank;
  return MakeHandValue(category, r[0], r[1], r[2], r[3], r[4]);
}

// Visits every rank multiset of at most maxCards cards (each rank at most four times) as
// visit(key, counts[0..12], masks, size), key being its rank key (tables/TRankHash.h).
template <typename Visit>
void WalkMultisets(int maxCards, Visit&& visit) {
  int counts[13];
  auto walk = [&](auto& self, int rank, int size, uint32_t key, TRankMasks m) -> void {
    if (rank == 13) {
      visit(key & ((1u << kRankKeyBits) - 1), static_cast<const int*>(counts), m, size);
      return;
    }
    for (int c = 0; c <= 4 && size + c <= maxCards; c++) {
      counts[rank] = c;
      TRankMasks next = m;
      uint32_t bit = 1u << rank;
      next.m1 |= c >= 1 ? bit : 0;
      next.m2 |= c >= 2 ? bit : 0;
      next.m3 |= c >= 3 ? bit : 0;
      next.m4 |= c == 4 ? bit : 0;
      self(self, rank + 1, size + c, key + c * KeyWeight(rank), next);
    }
  };
  walk(walk, 0, 0, 0u, TRankMasks{});
}

// A hand of the multiset's cards for the step-by-step rules: card n takes suit n mod 4, so the
// copies of a rank differ in suit and no five share one.
THoleCards HandOfCounts(const int* counts) {
  THoleCards cards{};
  int k = 0;
  for (int r = 0; r < 13; r++)
    for (int i = 0; i < counts[r]; i++, k++) cards[k] = CardCode(r + 2, k % 4 + 1);
  return cards;
}

// Numbers values so that class order follows value order (the Omaha rows take the greatest class
// of several), with a three-pass radix sort over the 24-bit values: classOf[i] is the class of values[i], and the
// result lists the distinct values in class order.
std::vector<uint32_t> NumberClasses(const std::vector<uint32_t>& values, std::vector<uint16_t>& classOf) {
  std::vector<uint32_t> order(values.size()), next(values.size());
  for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t start[257] = {};
    for (uint32_t v : values) start[((v >> shift) & 0xFF) + 1]++;
    for (int b = 0; b < 256; b++) start[b + 1] += start[b];
    for (uint32_t i : order) next[start[(values[i] >> shift) & 0xFF]++] = i;
    order.swap(next);
  }
  std::vector<uint32_t> distinct;
  classOf.assign(values.size(), 0);
  for (uint32_t i : order) {
    if (distinct.empty() || distinct.back() != values[i]) distinct.push_back(values[i]);
    classOf[i] = static_cast<uint16_t>(distinct.size() - 1);
  }
  return distinct;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename T, size_t N>
void CopyInto(const std::vector<T>& from, T (&to)[N], const char* what) {
  if (from.size() > N) throw std::logic_error(std::string("hand tables: too many ") + what);
  std::copy(from.begin(), from.end(), to);
}

// ---------------------------------------------------------------------------------------------
// Omaha lookups

constexpr int PairIndex(int a, int b) { return a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a; }

// Where a pair of hole ranks (rank index a << 4 | b) sits in a row: its entry's first byte.
struct PairPlaces {
  std::array<uint8_t, 256> byte{};
};
constexpr PairPlaces MakePairPlaces() {
  PairPlaces t;
  for (int a = 0; a < 13; a++)
    for (int b = 0; b < 13; b++) t.byte[a << 4 | b] = static_cast<uint8_t>(PairIndex(a, b) * kEntryBits / 8);
  return t;
}
alignas(64) constexpr PairPlaces kPairPlaces = MakePairPlaces();
static_assert(kEntryBits == 16, "ReadEntry reads 16 bits");

inline uint32_t ReadEntry(const uint8_t* row, uint32_t pair) {
  uint16_t entry;
  std::memcpy(&entry, row + kPairPlaces.byte[pair], sizeof entry);
  return entry;
}

std::atomic<bool> gOmahaReady{false};

__attribute__((noinline, cold)) void BuildOmaha() {
  static const bool built = (gTables.omaha.Build(), gOmahaReady.store(true, std::memory_order_release), true);
  (void)built;
}

inline const TOmahaTables& Omaha() {
  if (!gOmahaReady.load(std::memory_order_acquire)) BuildOmaha();
  return gTables.omaha;
}

// Best two-plus-three flush of one suit: hole ranks hs (two or more), board ranks bs (three or
// more). A straight flush needs, in its five ranks, two from the hand and three from the board;
// else the two highest hole ranks and the three highest board ranks (all distinct cards of one
// suit, so five ranks) make the flush.
__attribute__((noinline)) int OmahaFlushValue(uint32_t hs, uint32_t bs) {
  uint32_t eh = StraightMask(hs), eb = StraightMask(bs), e = eh | eb;
  uint32_t covered = e & e >> 1 & e >> 2 & e >> 3 & e >> 4;  // bit j: ranks j+1..j+5 all there
  while (covered != 0) {
    int j = 31 - __builtin_clz(covered);
    uint32_t window = 0x1Fu << j;
    if (__builtin_popcount(eh & window) >= 2 && __builtin_popcount(eb & window) >= 3) {
      int top = j + 5;
      return MakeHandValue(hcStraightFlush, top, top - 1, top - 2, top - 3, top - 4);
    }
    covered &= ~(1u << j);
  }
  uint32_t five = 0;
  TopRanks hand{hs}, board{bs};
  for (int i = 0; i < 2; i++) five |= RankBit(hand.Next());
  for (int i = 0; i < 3; i++) five |= RankBit(board.Next());
  TopRanks r{five};
  int r1 = r.Next(), r2 = r.Next(), r3 = r.Next(), r4 = r.Next();
  return MakeHandValue(hcFlush, r1, r2, r3, r4, r.Next());
}

// Per code's low byte: the rank index (deuce 0 .. ace 12; 16 for an empty place or anything
// not a card) in bits 0..7, and a suit counter (four bits a suit) from bit 8, so that a hand's
// entries summed count its cards of each suit.
constexpr std::array<uint32_t, 256> MakeHoleEntries() {
  std::array<uint32_t, 256> t{};
  for (int code = 0; code < 256; code++)
    t[code] = code >= 1 && code <= 52 ? static_cast<uint32_t>((code - 1) / 4) | 1u << (8 + 4 * ((code - 1) % 4)) : 16;
  return t;
}
alignas(64) constexpr std::array<uint32_t, 256> kHoleEntries = MakeHoleEntries();

// The board has three or more of a suit and the hand two or more of it: that suit's best
// two-plus-three hand against the best rank hand.
__attribute__((noinline)) int OmahaWithFlush(const int* hole, int n, const int* board5, int suit, int value) {
  uint64_t bhi = 0, hhi = 0;
  for (int i = 0; i < 5; i++) bhi += kCards.hi[Lane(board5[i])];
  for (int i = 0; i < n; i++) hhi += kCards.hi[Lane(hole[i])];
  return std::max(value, OmahaFlushValue(SuitMask(hhi, suit), SuitMask(bhi, suit)));
}

// -1 when a place is empty (the board not yet complete): the rules decide then.
template <int N>
int OmahaHighN(const int* hole, const int* board5) {
  const TOmahaTables& t = Omaha();
  const uint64_t* lo = kCards.lo.data();
  uint64_t blo = kBoardBias + lo[Lane(board5[0])] + lo[Lane(board5[1])] + lo[Lane(board5[2])] +
                 lo[Lane(board5[3])] + lo[Lane(board5[4])];
  uint32_t entry[N], suits = 0, notCards = 0;
#pragma GCC unroll 6
  for (int i = 0; i < N; i++) entry[i] = kHoleEntries[Lane(hole[i])], suits += entry[i], notCards |= entry[i];
  if ((notCards & 16) || (blo & kCountFlag)) return -1;
  const uint8_t* row = &t.packed[t.board.Index(blo) * (kRowBits / 8)];
  uint32_t best = 0;
#pragma GCC unroll 6
  for (int i = 0; i < N; i++)
#pragma GCC unroll 6
    for (int j = i + 1; j < N; j++) best = std::max(best, ReadEntry(row, (entry[i] & 0xF) << 4 | (entry[j] & 0xF)));
  int value = static_cast<int>(t.value[best]);
  // A flush needs three of a suit on the board and two of it in the hand (one hand in
  // twelve-odd with Omaha-4): one branch on both. With no suit flagged the counter read is the
  // empty one past spades, so that the compiler cannot split the test into two branches, each
  // far less predictable than the pair.
  int suit = FlaggedSuit((blo & kSuitFlags) | 0x80000);  // 4 when no suit is flagged
  uint32_t suited = (suits >> (8 + 4 * suit)) & 0xF;
  if (suited >= 2) return OmahaWithFlush(hole, N, board5, suit, value);
  return value;
}

inline uint32_t WithoutLowest(uint32_t x) { return x & (x - 1); }
inline uint32_t Lowest2(uint32_t x) { return x ^ WithoutLowest(WithoutLowest(x)); }
inline uint32_t Lowest3(uint32_t x) { return x ^ WithoutLowest(WithoutLowest(WithoutLowest(x))); }

// The step-by-step routes, out of line so the fast paths need no stack frame.
__attribute__((noinline, cold)) int SevenByRules(const int* c, bool sixPlus) {
  return HandRules::SevenCardValue({c[0], c[1], c[2], c[3], c[4], c[5], c[6]}, sixPlus);
}
__attribute__((noinline, cold)) int OmahaByRules(const int* hole, int n, const int* b) {
  return HandRules::OmahaValue(hole, n, {b[0], b[1], b[2], b[3], b[4]});
}
__attribute__((noinline, cold)) int OmahaLowByRules(const int* hole, int n, const int* b) {
  return HandRules::OmahaLowHandValue(hole, n, {b[0], b[1], b[2], b[3], b[4]});
}

// Keys of the multisets of exactly `size` ranks (or at most `size` with orFewer).
std::vector<uint32_t> KeysOf(int size, bool orFewer) {
  std::vector<uint32_t> keys;
  WalkMultisets(size, [&](uint32_t key, const int*, const TRankMasks&, int n) {
    if (n == size || orFewer) keys.push_back(key);
  });
  return keys;
}

template <typename Hash>
void BuildHash(Hash& hash, const std::vector<uint32_t>& keys, const char* what) {
  if (!hash.Build(keys)) throw std::logic_error(std::string("hand tables: the ") + what + " hash does not build");
}

void DefaultRepeatedCard(const int* codes, int n) {
  std::fprintf(stderr, "hand evaluator: a card appears twice in [");
  for (int i = 0; i < n; i++) std::fprintf(stderr, i ? " %d" : "%d", codes[i]);
  std::fprintf(stderr, "]\n");
  std::abort();
}
std::atomic<TRepeatedCardHandler> gRepeatedCard{DefaultRepeatedCard};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tables

namespace HandLookup {

THandTables gTables;
std::atomic<bool> gSevenReady{false}, gSixPlusReady{false}, gRazzReady{false};

void TSevenTables::Build() {
  auto start = std::chrono::steady_clock::now();
  BuildHash(hash, KeysOf(7, false), "seven-card");
  BuildHash(fewerHash, KeysOf(6, true), "fewer-card");
  BuildHash(fiveHash, KeysOf(5, false), "five-card");

  // Slots no hand reaches read 0; so do suit masks of fewer than five ranks.
  std::fill(std::begin(high), std::end(high), 0);
  std::fill(std::begin(fewerHigh), std::end(fewerHigh), 0);
  std::fill(std::begin(fiveHigh), std::end(fiveHigh), 0);
  std::fill(std::begin(fiveFlush), std::end(fiveFlush), 0);
  WalkMultisets(7, [&](uint32_t key, const int*, const TRankMasks& masks, int size) {
    uint32_t value = static_cast<uint32_t>(HighFromMasks(masks));
    if (size == 7) {
      high[hash.IndexOfKey(key)] = value;
      return;
    }
    fewerHigh[fewerHash.IndexOfKey(key)] = value;
    if (size == 5) {
      uint32_t slot = fiveHash.IndexOfKey(key);
      fiveHigh[slot] = value;
      if (masks.m2 == 0) fiveFlush[slot] = static_cast<uint32_t>(FlushFromMask(masks.m1, false));
    }
  });
  for (uint32_t mask = 0; mask < 8192; mask++) {
    bool five = __builtin_popcount(mask) >= 5;
    flush[mask] = five ? static_cast<uint32_t>(FlushFromMask(mask, false)) : 0;
    if (mask < 512) sixPlusFlush[mask] = five ? static_cast<uint32_t>(FlushFromMask(mask << 4, true)) : 0;
  }
  buildMs = MsSince(start);
}

void TSixPlusTables::Build(const TSevenTables& hashes) {
  auto start = std::chrono::steady_clock::now();
  std::fill(std::begin(seven), std::end(seven), 0);
  std::fill(std::begin(fewer), std::end(fewer), 0);
  // Only hands of sixes to aces come here; the rules value them (suits spread: no flush).
  WalkMultisets(7, [&](uint32_t key, const int* counts, const TRankMasks& masks, int size) {
    if (masks.m1 & 0xF) return;
    uint32_t value = static_cast<uint32_t>(HandRules::SevenCardValue(HandOfCounts(counts), true));
    if (size == 7)
      seven[hashes.hash.IndexOfKey(key)] = value;
    else
      fewer[hashes.fewerHash.IndexOfKey(key)] = value;
  });
  buildMs = MsSince(start);
}

void TRazzTables::Build(const TSevenTables& hashes) {
  auto start = std::chrono::steady_clock::now();
  std::fill(std::begin(seven), std::end(seven), 0);
  std::fill(std::begin(fewer), std::end(fewer), 0);
  WalkMultisets(7, [&](uint32_t key, const int*, const TRankMasks& masks, int size) {
    uint32_t value = static_cast<uint32_t>(RazzFromMasks(masks, size));
    if (size == 7)
      seven[hashes.hash.IndexOfKey(key)] = value;
    else
      fewer[hashes.fewerHash.IndexOfKey(key)] = value;
  });
  buildMs = MsSince(start);
}

__attribute__((noinline, cold)) void BuildSeven() {
  static const bool built = (gTables.seven.Build(), gSevenReady.store(true, std::memory_order_release), true);
  (void)built;
}

__attribute__((noinline, cold)) void BuildSixPlus() {
  static const bool built =
      (gTables.sixPlus.Build(Seven()), gSixPlusReady.store(true, std::memory_order_release), true);
  (void)built;
}

__attribute__((noinline, cold)) void BuildRazz() {
  static const bool built = (gTables.razz.Build(Seven()), gRazzReady.store(true, std::memory_order_release), true);
  (void)built;
}

// Five or more of one suit: that suit's ranks decide (no quads or full house fits beside a
// flush in seven cards). Else fewer than seven cards: the table of smaller hands.
int HighOfSums(uint64_t lo, uint64_t hi) {
  const TSevenTables& t = gTables.seven;
  if (uint64_t flags = lo & kSuitFlags) return static_cast<int>(t.flush[SuitMask(hi, FlaggedSuit(flags))]);
  return static_cast<int>(t.fewerHigh[t.fewerHash.Index(lo)]);
}

int SevenHighSlow(const int* c, uint64_t lo) { return HighOfSums(lo, lo & kSuitFlags ? SumHi(c, 7) : 0); }

int SevenHighSlowBytes(const uint8_t* c, uint64_t lo) {
  int codes[7];
  for (int i = 0; i < 7; i++) codes[i] = c[i];
  return SevenHighSlow(codes, lo);
}

int FiveHighSlow(uint64_t lo) {
  const TSevenTables& t = gTables.seven;
  return static_cast<int>(t.fewerHigh[t.fewerHash.Index(lo)]);  // fewer than five cards: no flush
}

int SixPlusSlow(const int* c, uint64_t lo) {
  // Below the six the 6+ straights read differently; the 36-card deck never gets here.
  if (lo & kBelowSixMask) return SevenByRules(c, true);
  const TSevenTables& t = gTables.seven;
  if (uint64_t flags = lo & kSuitFlags) return static_cast<int>(t.sixPlusFlush[SuitMask(SumHi(c, 7), FlaggedSuit(flags)) >> 4]);
  return static_cast<int>(gTables.sixPlus.fewer[t.fewerHash.Index(lo)]);
}

int RazzFewer(uint64_t lo) { return static_cast<int>(gTables.razz.fewer[gTables.seven.fewerHash.Index(lo)]); }

// ---------------------------------------------------------------------------------------------
// Many seven-card hands at once

namespace {

// Hands this far ahead (in codes) are fetched early: the hands stream from memory while the
// tables stay in the caches.
constexpr size_t kAheadCodes = 512;

#if defined(__x86_64__)

// The codes of sixteen hands (112 in a row) as seven vectors, card j of hand i in lane i of
// the j-th, each through its low byte (0..255). Two ways to get there. With byte permutes
// (512-bit vectors with byte instructions): the 112 low bytes packed into two vectors by four
// two-table permutes, then one zero-masked permute a card. Else 32-bit permutes, four a card:
// lane i of card j's vector takes code 7i + j, lanes 0..7 from the first four vectors, lanes
// 8..15 from the last four (the fourth holds codes of both halves), each half from two pairs of
// vectors by a two-table permute.
struct TTranspose {
  alignas(64) int32_t first[7][16], second[7][16], third[7][16], fourth[7][16];
  uint16_t secondLanes[7], fourthLanes[7];  // lanes that take the second (fourth) pair's code
};
constexpr TTranspose MakeTranspose() {
  TTranspose t{};
  for (int j = 0; j < 7; j++)
    for (int i = 0; i < 16; i++) {
      int e = 7 * i + j;  // the code's place among the 112
      if (i < 8) {
        t.first[j][i] = e & 31;  // in vectors 0 and 1
        t.second[j][i] = (e - 32) & 31;  // in vectors 2 and 3
        if (e >= 32) t.secondLanes[j] |= static_cast<uint16_t>(1u << i);
      } else {
        int f = e - 48;  // from vector 3 on
        t.third[j][i] = f & 31;  // in vectors 3 and 4
        t.fourth[j][i] = (f - 32) & 31;  // in vectors 5 and 6
        if (f >= 32) t.fourthLanes[j] |= static_cast<uint16_t>(1u << i);
      }
    }
  return t;
}
alignas(64) constexpr TTranspose kTranspose = MakeTranspose();

// Byte places: `low` takes the low bytes of two vectors' 32 codes into bytes 0..31, `high` into
// bytes 32..63 (of one vector: its 16 codes into bytes 32..47); card[j] takes byte 7i + j of the
// packed pair into byte 4i (the low byte of lane i).
struct TByteTranspose {
  alignas(64) uint8_t low[64], high[64], card[7][64];
};
constexpr TByteTranspose MakeByteTranspose() {
  TByteTranspose t{};
  for (int k = 0; k < 64; k++) {
    t.low[k] = static_cast<uint8_t>(k < 32 ? 4 * k : 0);
    t.high[k] = static_cast<uint8_t>(k >= 32 ? 4 * (k - 32) : 0);
  }
  for (int j = 0; j < 7; j++)
    for (int i = 0; i < 16; i++) t.card[j][4 * i] = static_cast<uint8_t>(7 * i + j);
  return t;
}
alignas(64) constexpr TByteTranspose kByteTranspose = MakeByteTranspose();

__attribute__((target("avx512f"), always_inline)) inline void CardsByDwords(const int* c, __m512i (&code)[7]) {
  const __m512i lowByte = _mm512_set1_epi32(0xFF);
  const __m512i z0 = _mm512_loadu_si512(c), z1 = _mm512_loadu_si512(c + 16), z2 = _mm512_loadu_si512(c + 32),
                z3 = _mm512_loadu_si512(c + 48), z4 = _mm512_loadu_si512(c + 64), z5 = _mm512_loadu_si512(c + 80),
                z6 = _mm512_loadu_si512(c + 96);
#pragma GCC unroll 7
  for (int j = 0; j < 7; j++) {
    const TTranspose& x = kTranspose;
    __m512i head = _mm512_mask_blend_epi32(x.secondLanes[j],
                                           _mm512_permutex2var_epi32(z0, _mm512_load_si512(x.first[j]), z1),
                                           _mm512_permutex2var_epi32(z2, _mm512_load_si512(x.second[j]), z3));
    __m512i tail = _mm512_mask_blend_epi32(x.fourthLanes[j],
                                           _mm512_permutex2var_epi32(z3, _mm512_load_si512(x.third[j]), z4),
                                           _mm512_permutex2var_epi32(z5, _mm512_load_si512(x.fourth[j]), z6));
    code[j] = _mm512_and_si512(_mm512_mask_blend_epi32(0xFF00, head, tail), lowByte);
  }
}

#define CARDHALL_BYTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The byte way checks a whole block at once: when all its 112 low bytes are cards (1..52, as
// in every block of dealt hands), the cards go on without the per-card test for an empty place
// and without the card count; a block holding any other byte goes one hand at a time. Out:
// the cards as 0..51.
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline bool PackedByBytesChecked(const int* c, __m512i (&packed)[2]) {
  const TByteTranspose& x = kByteTranspose;
  const __m512i low = _mm512_load_si512(x.low), high = _mm512_load_si512(x.high);
  const __m512i z0 = _mm512_loadu_si512(c), z1 = _mm512_loadu_si512(c + 16), z2 = _mm512_loadu_si512(c + 32),
                z3 = _mm512_loadu_si512(c + 48), z4 = _mm512_loadu_si512(c + 64), z5 = _mm512_loadu_si512(c + 80),
                z6 = _mm512_loadu_si512(c + 96);
  constexpr __mmask64 kUpper = 0xFFFFFFFF00000000ull;
  const __m512i one = _mm512_set1_epi8(1), last = _mm512_set1_epi8(51);
  // Codes 0..63 in the first, 64..111 in the second (bytes past 47 unused), less one.
  const __m512i first = _mm512_sub_epi8(
      _mm512_mask_blend_epi8(kUpper, _mm512_permutex2var_epi8(z0, low, z1), _mm512_permutex2var_epi8(z2, high, z3)), one);
  const __m512i second = _mm512_sub_epi8(
      _mm512_mask_blend_epi8(kUpper, _mm512_permutex2var_epi8(z4, low, z5), _mm512_maskz_permutexvar_epi8(~0ull, high, z6)),
      one);
  if (_mm512_cmpgt_epu8_mask(first, last) | _mm512_mask_cmpgt_epu8_mask(0xFFFFFFFFFFFFull, second, last)) return false;
  packed[0] = first, packed[1] = second;
  return true;
}

// The same from sixteen hands of seven byte codes (112 bytes in a row): two loads in place of
// the packing.
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline bool PackedOfByteCodesChecked(const uint8_t* c, __m512i (&packed)[2]) {
  const __m512i one = _mm512_set1_epi8(1), last = _mm512_set1_epi8(51);
  const __m512i first = _mm512_sub_epi8(_mm512_loadu_si512(c), one);
  const __m512i second = _mm512_sub_epi8(_mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, c + 64), one);
  if (_mm512_cmpgt_epu8_mask(first, last) | _mm512_mask_cmpgt_epu8_mask(0xFFFFFFFFFFFFull, second, last)) return false;
  packed[0] = first, packed[1] = second;
  return true;
}

// Card j of the packed cards into the low byte of lane i, as 0..51.
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline void CardsOfPacked(const __m512i (&packed)[2], __m512i (&card)[7]) {
#pragma GCC unroll 7
  for (int j = 0; j < 7; j++)
    card[j] = _mm512_maskz_permutex2var_epi8(0x1111111111111111ull, packed[0], _mm512_load_si512(kByteTranspose.card[j]),
                                             packed[1]);
}
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline bool CardsByBytesChecked(const int* c, __m512i (&card)[7]) {
  __m512i packed[2];
  if (!PackedByBytesChecked(c, packed)) return false;
  CardsOfPacked(packed, card);
  return true;
}

// By rank index (code - 1) / 4: the rank key weight, and the ace-low bit of the ranks ace to
// eight (stud low). By (code - 1) mod 16, whose low two bits are the suit: the suit counter and
// the card count, as in the lanes' low half. Lanes 13..15 by rank are never read for a card.
struct TWideLanes {
  alignas(64) uint32_t weight[16], suit[16], lowBit[16];
};
constexpr TWideLanes MakeWideLanes() {
  TWideLanes t{};
  for (int r = 0; r < 13; r++) t.weight[r] = KeyWeight(r);
  for (int i = 0; i < 16; i++) t.suit[i] = 1u << (4 * (i & 3)) | 1u << kCountShift;
  for (int code = 1; code <= 52; code++) t.lowBit[(code - 1) / 4] = kLowBits[code];
  return t;
}
alignas(64) constexpr TWideLanes kWideLanes = MakeWideLanes();

alignas(64) constexpr int kNoHand[7] = {};

// The keys of sixteen hands: per lane the rank key (the top 25 bits of the lanes' sum) and the
// low half of the sum (suit counters, count and its flag; not the count of low cards, which no
// high path reads). Equal, in every bit the seven-card high path reads, to the one-hand sum.
struct TWideKeys {
  alignas(64) uint32_t keys[16], lows[16], slots[16];
  unsigned flush, fewer;  // lanes with five or more of a suit; lanes to value one by one (fewer
                          // than seven cards, or the byte way's block holds some place not a card)
  unsigned belowSix;      // lanes holding a card below the six (worked out for 6+ only)
};

// The slots of sixteen rank keys (TRankHash::Index): sixteen reads of the displacements at
// once, from a table in the first-level cache. A 32-bit read takes the next entry along; masked
// off.
__attribute__((target("avx512f"), always_inline)) inline __m512i SevenSlots(__m512i key) {
  constexpr int kRow = TSevenHash::kRowBits;
  static_assert((TSevenHash::kSlots & (TSevenHash::kSlots - 1)) == 0);
  __m512i bucket = _mm512_maskz_srli_epi32(0xFFFF, key, kRow);
  __m512i disp = _mm512_and_si512(
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, bucket, gTables.seven.hash.Displacements(), 2),
      _mm512_set1_epi32(0xFFFF));
  __m512i position = _mm512_and_si512(key, _mm512_set1_epi32((1 << kRow) - 1));
  return _mm512_and_si512(_mm512_add_epi32(position, disp), _mm512_set1_epi32(TSevenHash::kSlots - 1));
}

template <bool kBelowSix>
__attribute__((target("avx512f"), always_inline)) inline void KeysOfCards(const __m512i (&code)[7], TWideKeys& to) {
  const __m512i weights = _mm512_load_si512(kWideLanes.weight), suits = _mm512_load_si512(kWideLanes.suit);
  const __m512i minusOne = _mm512_set1_epi32(-1), last = _mm512_set1_epi32(51), six = _mm512_set1_epi32(16);
  __m512i key = _mm512_setzero_si512();
  __m512i low = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(kSevenBias)));
  __mmask16 below = 0;
#pragma GCC unroll 7
  for (int j = 0; j < 7; j++) {
    // code - 1: a card when it is 0..51.
    __m512i card = _mm512_add_epi32(code[j], minusOne);
    __mmask16 isCard = _mm512_cmple_epu32_mask(card, last);
    // (The zero-masking forms: GCC 12's plain ones warn of an undefined source.)
    __m512i rank = _mm512_maskz_srli_epi32(isCard, card, 2);
    key = _mm512_add_epi32(key, _mm512_maskz_permutexvar_epi32(isCard, rank, weights));
    low = _mm512_add_epi32(low, _mm512_maskz_permutexvar_epi32(isCard, card, suits));
    if constexpr (kBelowSix) below |= _mm512_mask_cmplt_epu32_mask(isCard, card, six);
  }
  to.belowSix = below;
  to.fewer = _mm512_test_epi32_mask(low, _mm512_set1_epi32(static_cast<int>(kCountFlag)));
  to.flush = _mm512_test_epi32_mask(low, _mm512_set1_epi32(static_cast<int>(kSuitFlags))) & ~to.fewer;
  key = _mm512_and_si512(key, _mm512_set1_epi32((1 << kRankKeyBits) - 1));
  _mm512_store_si512(to.keys, key);
  _mm512_store_si512(to.slots, SevenSlots(key));
  _mm512_store_si512(to.lows, low);
}

template <bool kBelowSix>
__attribute__((target("avx512f"), always_inline)) inline void KeysByDwords(const int* c, TWideKeys& to) {
  __m512i code[7];
  CardsByDwords(c, code);
  KeysOfCards<kBelowSix>(code, to);
}

// The end of each wide key routine: the flush flags, the rank keys and their table slots.
template <bool kSuits>
__attribute__((target("avx512f"), always_inline)) inline void StoreSevenKeys(__m512i key, __m512i low, TWideKeys& to) {
  to.fewer = 0;
  to.flush = kSuits ? _mm512_test_epi32_mask(low, _mm512_set1_epi32(static_cast<int>(kSuitFlags))) : 0;
  key = _mm512_and_si512(key, _mm512_set1_epi32((1 << kRankKeyBits) - 1));
  _mm512_store_si512(to.keys, key);
  _mm512_store_si512(to.slots, SevenSlots(key));
  _mm512_store_si512(to.lows, low);
}

// The keys of sixteen hands of seven cards (0..51 a lane), as KeysOfCards gives them for hands
// of seven cards; razz (kSuits false) leaves the suit counters out.
template <bool kBelowSix, bool kSuits>
__attribute__((target("avx512f"), always_inline)) inline void KeysOfSevenCards(const __m512i (&card)[7], TWideKeys& to) {
  const __m512i weights = _mm512_load_si512(kWideLanes.weight), suits = _mm512_load_si512(kWideLanes.suit);
  const __m512i six = _mm512_set1_epi32(16);
  __m512i key = _mm512_setzero_si512();
  __m512i low = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(kSevenBias)));
  __mmask16 below = 0;
#pragma GCC unroll 7
  for (int j = 0; j < 7; j++) {
    // (The zero-masking forms, all lanes: GCC 12's plain ones warn of an undefined source.)
    key = _mm512_add_epi32(key, _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, card[j], 2), weights));
    if constexpr (kSuits) low = _mm512_add_epi32(low, _mm512_maskz_permutexvar_epi32(0xFFFF, card[j], suits));
    if constexpr (kBelowSix) below |= _mm512_cmplt_epu32_mask(card[j], six);
  }
  to.belowSix = below;
  StoreSevenKeys<kSuits>(key, low, to);
}

// Two cards a lane: each packed card as its rank (low four bits) and suit (the next two), then
// cards 2k and 2k + 1 of hand i into the low bytes of the two halves of lane i (card 6 alone).
// The rank weights by 32-bit permutes of each half; the suit counters of both cards by one
// 16-bit permute a pair, the halves added at the end. Four card permutes in place of seven, and
// four suit permutes in place of seven.
struct TPairTables {
  alignas(64) uint8_t rankSuit[64], pair[4][64];
  alignas(64) uint16_t suitWord[64];
};
constexpr TPairTables MakePairTables() {
  TPairTables t{};
  for (int card = 0; card < 52; card++) t.rankSuit[card] = static_cast<uint8_t>((card >> 2) | (card & 3) << 4);
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 16; i++) {
      t.pair[k][4 * i] = static_cast<uint8_t>(7 * i + 2 * k);
      if (2 * k + 1 < 7) t.pair[k][4 * i + 2] = static_cast<uint8_t>(7 * i + 2 * k + 1);
    }
  for (int w = 0; w < 64; w++) t.suitWord[w] = static_cast<uint16_t>(1u << (4 * (w >> 4)));
  return t;
}
alignas(64) constexpr TPairTables kPairTables = MakePairTables();

template <bool kSuits>
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline void KeysOfPacked(const __m512i (&packed)[2], TWideKeys& to) {
  const TPairTables& p = kPairTables;
  const __m512i rankSuit = _mm512_load_si512(p.rankSuit);
  const __m512i a = _mm512_maskz_permutexvar_epi8(~0ull, packed[0], rankSuit);
  const __m512i b = _mm512_maskz_permutexvar_epi8(~0ull, packed[1], rankSuit);
  const __m512i weights = _mm512_load_si512(kWideLanes.weight);
  const __m512i suitLow = _mm512_load_si512(p.suitWord), suitHigh = _mm512_load_si512(p.suitWord + 32);
  __m512i key = _mm512_setzero_si512(), counts = _mm512_setzero_si512();
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) {
    const bool two = 2 * k + 1 < 7;
    __m512i pair = _mm512_maskz_permutex2var_epi8(two ? 0x5555555555555555ull : 0x1111111111111111ull, a,
                                                  _mm512_load_si512(p.pair[k]), b);
    key = _mm512_add_epi32(key, _mm512_maskz_permutexvar_epi32(0xFFFF, pair, weights));
    if (two) key = _mm512_add_epi32(key, _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, pair, 16), weights));
    if constexpr (kSuits)
      counts = _mm512_add_epi16(counts, _mm512_maskz_permutex2var_epi16(two ? 0xFFFFFFFFu : 0x55555555u, suitLow, pair, suitHigh));
  }
  __m512i low = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(kSevenBias)));
  if constexpr (kSuits)
    low = _mm512_add_epi32(low, _mm512_add_epi32(_mm512_maskz_srli_epi32(0xFFFF, counts, 16),
                                                 _mm512_and_si512(counts, _mm512_set1_epi32(0xFFFF))));
  to.belowSix = 0;
  StoreSevenKeys<kSuits>(key, low, to);
}

template <bool kBelowSix, bool kSuits = true>
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline void KeysByBytes(const int* c, TWideKeys& to) {
  __m512i packed[2];
  if (PackedByBytesChecked(c, packed)) {
    if constexpr (kBelowSix) {
      __m512i card[7];
      CardsOfPacked(packed, card);
      return KeysOfSevenCards<kBelowSix, kSuits>(card, to);
    } else {
      return KeysOfPacked<kSuits>(packed, to);
    }
  }
  // Not all cards: every hand of the block one by one (after table reads that stay in bounds).
  std::memset(to.slots, 0, sizeof to.slots);
  to.flush = to.belowSix = 0;
  to.fewer = 0xFFFF;
}

// The high values of sixteen hands from their keys.
template <typename Code>
inline uint64_t SevenHi(const Code* c) {
  uint64_t sum = 0;
  for (int i = 0; i < 7; i++) sum += kCards.hi[static_cast<uint8_t>(c[i])];
  return sum;
}
inline int SevenHighSlowOf(const int* c, uint64_t lo) { return SevenHighSlow(c, lo); }
inline int SevenHighSlowOf(const uint8_t* c, uint64_t lo) { return SevenHighSlowBytes(c, lo); }
alignas(64) constexpr uint8_t kNoHandBytes[7] = {};
inline const int* NoHand(const int*) { return kNoHand; }
inline const uint8_t* NoHand(const uint8_t*) { return kNoHandBytes; }

template <typename Code>
inline void WideHighValues(const Code* c, const TWideKeys& from, int* out) {
  const TSevenTables& t = gTables.seven;
  // Read back through memory: lane extracts would queue on the one shuffle port.
  asm volatile("" ::: "memory");
#pragma GCC unroll 16
  for (int i = 0; i < 16; i++) out[i] = static_cast<int>(t.high[from.slots[i]]);
  // One flush a block (a hand in 33 holds one) without a branch: the first flush lane, or a
  // lane-16 dummy that reads the empty hand and writes nowhere.
  unsigned flush = from.flush;
  unsigned i = static_cast<unsigned>(__builtin_ctz(flush | 0x10000u));
  const Code* hand = i < 16 ? c + 7 * i : NoHand(c);
  uint64_t flags = (i < 16 ? from.lows[i & 15] : 0x8000u) & kSuitFlags;
  int ignored;
  int* to = i < 16 ? out + i : &ignored;
  *to = static_cast<int>(t.flush[SuitMask(SevenHi(hand), FlaggedSuit(flags))]);
  for (flush &= flush - 1; flush != 0; flush &= flush - 1) {
    int lane = __builtin_ctz(flush);
    out[lane] = SevenHighSlowOf(c + 7 * lane, uint64_t{from.keys[lane]} << kKeyShift | from.lows[lane]);
  }
  for (unsigned fewer = from.fewer; fewer != 0; fewer &= fewer - 1) {
    int lane = __builtin_ctz(fewer);
    out[lane] = EvalSevenHigh(c + 7 * lane);
  }
}

// The 6+ values: seven cards of sixes to aces without a flush read the table; the rest (a
// flush, fewer cards, a card below the six) go one by one.
inline void WideSixPlusValues(const int* c, const TWideKeys& from, int* out) {
  const uint32_t* seven = gTables.sixPlus.seven;
  asm volatile("" ::: "memory");
#pragma GCC unroll 16
  for (int i = 0; i < 16; i++) out[i] = static_cast<int>(seven[from.slots[i]]);
  for (unsigned rare = from.flush | from.fewer | from.belowSix; rare != 0; rare &= rare - 1) {
    int lane = __builtin_ctz(rare);
    out[lane] = EvalSixPlusHigh(c + 7 * lane);
  }
}

// The razz values of sixteen hands from their keys (suits do not count).
inline void WideRazzValues(const int* c, const TWideKeys& from, int* out) {
  const uint32_t* seven = gTables.razz.seven;
  asm volatile("" ::: "memory");
#pragma GCC unroll 16
  for (int i = 0; i < 16; i++) out[i] = static_cast<int>(seven[from.slots[i]]);
  for (unsigned fewer = from.fewer; fewer != 0; fewer &= fewer - 1) {
    int lane = __builtin_ctz(fewer);
    out[lane] = EvalRazz(c + 7 * lane);
  }
}

using TWideValues = void (*)(const int*, const TWideKeys&, int*);

// Blocks of sixteen hands, pipelined: the next block's keys are worked out before this block's
// table reads, so that the reads' waits overlap the vector work. One loop a way of transposing
// (each compiled for the instructions it may use).
template <TWideValues Values, bool kBelowSix>
__attribute__((target("avx512f"))) void SevenWideByDwords(const int* c, size_t blocks, int* out) {
  if (blocks == 0) return;
  TWideKeys keys[2];
  KeysByDwords<kBelowSix>(c, keys[0]);
  for (size_t b = 0; b < blocks; b++, c += 112, out += 16) {
    for (int k = 0; k < 7; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
    if (b + 1 < blocks) KeysByDwords<kBelowSix>(c + 112, keys[(b + 1) & 1]);
    Values(c, keys[b & 1], out);
  }
}
template <TWideValues Values, bool kBelowSix, bool kSuits = true>
CARDHALL_BYTE_TARGET void SevenWideByBytes(const int* c, size_t blocks, int* out) {
  if (blocks == 0) return;
  TWideKeys keys[2];
  KeysByBytes<kBelowSix, kSuits>(c, keys[0]);
  for (size_t b = 0; b < blocks; b++, c += 112, out += 16) {
    for (int k = 0; k < 7; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
    if (b + 1 < blocks) KeysByBytes<kBelowSix, kSuits>(c + 112, keys[(b + 1) & 1]);
    Values(c, keys[b & 1], out);
  }
}

// Hands of seven byte codes, the same way.
CARDHALL_BYTE_TARGET __attribute__((always_inline)) inline void KeysOfByteCodes(const uint8_t* c, TWideKeys& to) {
  __m512i packed[2];
  if (PackedOfByteCodesChecked(c, packed)) return KeysOfPacked<true>(packed, to);
  std::memset(to.slots, 0, sizeof to.slots);
  to.flush = to.belowSix = 0;
  to.fewer = 0xFFFF;
}
CARDHALL_BYTE_TARGET void SevenHighOfByteCodes(const uint8_t* c, size_t blocks, int* out) {
  if (blocks == 0) return;
  TWideKeys keys[2];
  KeysOfByteCodes(c, keys[0]);
  for (size_t b = 0; b < blocks; b++, c += 112, out += 16) {
    __builtin_prefetch(c + 4 * kAheadCodes), __builtin_prefetch(c + 4 * kAheadCodes + 64);
    if (b + 1 < blocks) KeysOfByteCodes(c + 112, keys[(b + 1) & 1]);
    WideHighValues(c, keys[b & 1], out);
  }
}

// Stud low of sixteen hands: the ace-to-eight bits of the cards together, then one read each in
// the table of low values by mask (in the first-level cache).
__attribute__((target("avx512f"), always_inline)) inline void StudLowOfCards(const __m512i (&code)[7], int* out) {
  const __m512i lowBits = _mm512_load_si512(kWideLanes.lowBit);
  const __m512i minusOne = _mm512_set1_epi32(-1), last = _mm512_set1_epi32(51);
  __m512i mask = _mm512_setzero_si512();
#pragma GCC unroll 7
  for (int j = 0; j < 7; j++) {
    __m512i card = _mm512_add_epi32(code[j], minusOne);
    __mmask16 isCard = _mm512_cmple_epu32_mask(card, last);
    __m512i rank = _mm512_maskz_srli_epi32(isCard, card, 2);
    mask = _mm512_or_si512(mask, _mm512_maskz_permutexvar_epi32(isCard, rank, lowBits));
  }
  _mm512_storeu_si512(out, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, mask, kLowByMask.data(), 4));
}
__attribute__((target("avx512f"))) void StudLowWideByDwords(const int* c, size_t blocks, int* out) {
  for (size_t b = 0; b < blocks; b++, c += 112, out += 16) {
    for (int k = 0; k < 7; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
    __m512i code[7];
    CardsByDwords(c, code);
    StudLowOfCards(code, out);
  }
}
// By bytes, blocks of seven cards a hand without the per-card test; others one by one.
CARDHALL_BYTE_TARGET void StudLowWideByBytes(const int* c, size_t blocks, int* out) {
  const __m512i lowBits = _mm512_load_si512(kWideLanes.lowBit);
  for (size_t b = 0; b < blocks; b++, c += 112, out += 16) {
    for (int k = 0; k < 7; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
    __m512i card[7];
    if (!CardsByBytesChecked(c, card)) {
      for (int i = 0; i < 16; i++) out[i] = EvalStudLow(c + 7 * i);
      continue;
    }
    __m512i mask = _mm512_setzero_si512();
#pragma GCC unroll 7
    for (int j = 0; j < 7; j++)
      mask = _mm512_or_si512(mask, _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, card[j], 2), lowBits));
    _mm512_storeu_si512(out, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, mask, kLowByMask.data(), 4));
  }
}

// Five-card hands, sixteen a block (80 codes, five vectors): the low bytes packed as for seven
// cards, then one permute a card; the keys as the lanes sum them with the five-card bias, the
// slots and the values (flush or not, without a branch) by gathers from tables in the first-
// and second-level caches. Hands of fewer than five cards go one by one.
struct TFiveTranspose {
  alignas(64) uint8_t card[5][64];
};
constexpr TFiveTranspose MakeFiveTranspose() {
  TFiveTranspose t{};
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 16; i++) t.card[j][4 * i] = static_cast<uint8_t>(5 * i + j);
  return t;
}
alignas(64) constexpr TFiveTranspose kFiveTranspose = MakeFiveTranspose();

CARDHALL_BYTE_TARGET void FiveHighWideByBytes(const int* c, size_t blocks, int* out) {
  const TSevenTables& t = gTables.seven;
  const __m512i low = _mm512_load_si512(kByteTranspose.low), high = _mm512_load_si512(kByteTranspose.high);
  const __m512i weights = _mm512_load_si512(kWideLanes.weight), suits = _mm512_load_si512(kWideLanes.suit);
  const __m512i minusOne = _mm512_set1_epi32(-1), last = _mm512_set1_epi32(51);
  constexpr __mmask64 kUpper = 0xFFFFFFFF00000000ull;
  constexpr int kRow = TFiveHash::kRowBits;
  static_assert((TFiveHash::kSlots & (TFiveHash::kSlots - 1)) == 0);
  for (size_t b = 0; b < blocks; b++, c += 80, out += 16) {
    for (int k = 0; k < 5; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
    const __m512i z0 = _mm512_loadu_si512(c), z1 = _mm512_loadu_si512(c + 16), z2 = _mm512_loadu_si512(c + 32),
                  z3 = _mm512_loadu_si512(c + 48), z4 = _mm512_loadu_si512(c + 64);
    // Codes 0..63 in the first, 64..79 in bytes 0..15 of the second.
    const __m512i first = _mm512_mask_blend_epi8(kUpper, _mm512_permutex2var_epi8(z0, low, z1),
                                                 _mm512_permutex2var_epi8(z2, high, z3));
    const __m512i second = _mm512_maskz_permutexvar_epi8(~0ull, low, z4);
    __m512i key = _mm512_setzero_si512();
    __m512i sum = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(kFiveBias)));
#pragma GCC unroll 5
    for (int j = 0; j < 5; j++) {
      __m512i code = _mm512_maskz_permutex2var_epi8(0x1111111111111111ull, first,
                                                    _mm512_load_si512(kFiveTranspose.card[j]), second);
      __m512i card = _mm512_add_epi32(code, minusOne);
      __mmask16 isCard = _mm512_cmple_epu32_mask(card, last);
      __m512i rank = _mm512_maskz_srli_epi32(isCard, card, 2);
      key = _mm512_add_epi32(key, _mm512_maskz_permutexvar_epi32(isCard, rank, weights));
      sum = _mm512_add_epi32(sum, _mm512_maskz_permutexvar_epi32(isCard, card, suits));
    }
    __mmask16 fewer = _mm512_test_epi32_mask(sum, _mm512_set1_epi32(static_cast<int>(kCountFlag)));
    __mmask16 flush = _mm512_test_epi32_mask(sum, _mm512_set1_epi32(static_cast<int>(kSuitFlags)));
    key = _mm512_and_si512(key, _mm512_set1_epi32((1 << kRankKeyBits) - 1));
    __m512i bucket = _mm512_maskz_srli_epi32(0xFFFF, key, kRow);
    __m512i disp = _mm512_and_si512(
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, bucket, t.fiveHash.Displacements(), 2),
        _mm512_set1_epi32(0xFFFF));
    __m512i slot = _mm512_and_si512(_mm512_add_epi32(_mm512_and_si512(key, _mm512_set1_epi32((1 << kRow) - 1)), disp),
                                    _mm512_set1_epi32(TFiveHash::kSlots - 1));
    __m512i value = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), static_cast<__mmask16>(~flush), slot, t.fiveHigh, 4);
    value = _mm512_mask_i32gather_epi32(value, flush, slot, t.fiveFlush, 4);
    _mm512_storeu_si512(out, value);
    for (unsigned rare = fewer; rare != 0; rare &= rare - 1) {
      int lane = __builtin_ctz(rare);
      out[lane] = EvalFiveHigh(c + 5 * lane);
    }
  }
}

// What this processor has: 512-bit vectors (and their byte instructions).
struct TWideKind {
  bool wide, bytes;
};
TWideKind WideKind() {
  static const TWideKind kind = [] {
    __builtin_cpu_init();
    bool wide = __builtin_cpu_supports("avx512f");
    return TWideKind{wide, wide && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")};
  }();
  return kind;
}

// Whole blocks the wide way, the rest one hand at a time; false (nothing done) without 512-bit
// vectors.
template <void (*ByDwords)(const int*, size_t, int*), void (*ByBytes)(const int*, size_t, int*), int (*One)(const int*)>
bool ManyWide(const int* hands, size_t count, int* values, bool bytes) {
  TWideKind kind = WideKind();
  if (!kind.wide) return false;
  size_t blocks = count / 16;
  if (bytes && kind.bytes)
    ByBytes(hands, blocks, values);
  else
    ByDwords(hands, blocks, values);
  for (size_t i = blocks * 16; i < count; i++) values[i] = One(hands + 7 * i);
  return true;
}

#endif

inline int SevenHighOfCodes(const int* c) { return EvalSevenHigh(c); }
inline int SixPlusHighOfCodes(const int* c) { return EvalSixPlusHigh(c); }

}  // namespace

bool SevenHighManyWide(const int* hands, size_t count, int* values, bool bytes) {
#if defined(__x86_64__)
  Seven();
  return ManyWide<SevenWideByDwords<WideHighValues<int>, false>, SevenWideByBytes<WideHighValues<int>, false>, SevenHighOfCodes>(
      hands, count, values, bytes);
#else
  (void)hands, (void)count, (void)values, (void)bytes;
  return false;
#endif
}

bool RazzManyWide(const int* hands, size_t count, int* values, bool bytes) {
#if defined(__x86_64__)
  Razz();
  return ManyWide<SevenWideByDwords<WideRazzValues, false>, SevenWideByBytes<WideRazzValues, false, /*kSuits=*/false>, EvalRazz>(
      hands, count, values, bytes);
#else
  (void)hands, (void)count, (void)values, (void)bytes;
  return false;
#endif
}

bool SixPlusManyWide(const int* hands, size_t count, int* values, bool bytes) {
#if defined(__x86_64__)
  SixPlus();
  return ManyWide<SevenWideByDwords<WideSixPlusValues, true>, SevenWideByBytes<WideSixPlusValues, true>,
                  SixPlusHighOfCodes>(hands, count, values, bytes);
#else
  (void)hands, (void)count, (void)values, (void)bytes;
  return false;
#endif
}

bool StudLowManyWide(const int* hands, size_t count, int* values, bool bytes) {
#if defined(__x86_64__)
  return ManyWide<StudLowWideByDwords, StudLowWideByBytes, EvalStudLow>(hands, count, values, bytes);
#else
  (void)hands, (void)count, (void)values, (void)bytes;
  return false;
#endif
}

bool FiveHighManyWide(const int* hands, size_t count, int* values, bool bytes) {
#if defined(__x86_64__)
  if (!bytes || !WideKind().bytes) return false;  // no 32-bit way for five places
  Seven();
  size_t blocks = count / 16;
  FiveHighWideByBytes(hands, blocks, values);
  for (size_t i = blocks * 16; i < count; i++) values[i] = EvalFiveHigh(hands + 5 * i);
  return true;
#else
  (void)hands, (void)count, (void)values, (void)bytes;
  return false;
#endif
}

namespace {

// The sixteen hands this far ahead of hand `c` fetched early.
inline void FetchAhead(const int* c) {
  for (int k = 0; k < 7; k++) __builtin_prefetch(c + kAheadCodes + 16 * k);
}

// A game whose common hands are one read of a slot table of the seven-card hash: the lanes' bias,
// the sums the table does not value (a flush, an empty place, ...) and the values by slot.
struct TSlotGame {
  uint64_t bias, rare;
  const uint32_t* values;
};

// Seven-card hands in blocks of 64 in passes, where one hand at a time would chain each hand's
// reads behind a branch that one hand in thirty (a flush) mispredicts. The first pass sums every
// hand's lanes, works out its slot and asks for that value's line, and lists the hands the table
// does not value instead of branching on them; the second reads the values, none waiting on
// another; the listed hands then go one by one.
template <int (*One)(const int*)>
void ManyBySlots(const int* hands, size_t count, int* values, TSlotGame game, const TSevenHash& hash) {
  constexpr size_t kBlock = 64;
  uint32_t slots[kBlock];
  uint8_t listed[kBlock];
  // Locals: the list's byte stores would otherwise make every hand reload the game's fields.
  const uint64_t bias = game.bias, rareSums = game.rare;
  const uint32_t* const table = game.values;
  const uint64_t* lo = kCards.lo.data();
  for (size_t first = 0; first < count; first += kBlock) {
    size_t n = std::min(kBlock, count - first), rare = 0;
    const int* c = hands + 7 * first;
    for (size_t j = 0; j < n; j++, c += 7) {
      if ((j & 15) == 0) FetchAhead(c);
      // Written out: a loop over the places is not unrolled at this optimisation level, and its
      // one chain of adds cost a quarter of the batch.
      uint64_t sum = bias + lo[Lane(c[0])] + lo[Lane(c[1])] + lo[Lane(c[2])] + lo[Lane(c[3])] + lo[Lane(c[4])] +
                     lo[Lane(c[5])] + lo[Lane(c[6])];
      uint32_t slot = hash.Index(sum);  // inside the table for any sum
      __builtin_prefetch(table + slot);
      slots[j] = slot;
      listed[rare] = static_cast<uint8_t>(j);
      rare += (sum & rareSums) != 0;
    }
    for (size_t j = 0; j < n; j++) values[first + j] = static_cast<int>(table[slots[j]]);
    for (size_t k = 0; k < rare; k++) values[first + listed[k]] = One(hands + 7 * (first + listed[k]));
  }
}

}  // namespace

void SevenHighManyPortable(const int* hands, size_t count, int* values) {
  const TSevenTables& t = Seven();
  ManyBySlots<SevenHighOfCodes>(hands, count, values, {kSevenBias, kSuitFlags | kCountFlag, t.high}, t.hash);
}
void RazzManyPortable(const int* hands, size_t count, int* values) {
  const TRazzTables& t = Razz();
  ManyBySlots<EvalRazz>(hands, count, values, {kSevenBias, kCountFlag, t.seven}, gTables.seven.hash);
}
void SixPlusManyPortable(const int* hands, size_t count, int* values) {
  const TSixPlusTables& t = SixPlus();
  ManyBySlots<SixPlusHighOfCodes>(hands, count, values, {kSevenBias, kSuitFlags | kCountFlag | kBelowSixMask, t.seven},
                                       gTables.seven.hash);
}
void StudLowManyPortable(const int* hands, size_t count, int* values) {
  for (size_t i = 0; i < count; i++) {
    if ((i & 15) == 0) FetchAhead(hands + 7 * i);
    values[i] = EvalStudLow(hands + 7 * i);
  }
}
// Five-card hands one by one, the tables' readiness checked once: their one rare branch (a flush,
// one hand in 500) costs less than the passes above would.
void FiveHighManyPortable(const int* hands, size_t count, int* values) {
  const TSevenTables& t = Seven();
  for (size_t i = 0; i < count; i++) values[i] = FiveHighOf(t, hands + 5 * i);
}

void ReportRepeatedCard(const int* codes, int n) { gRepeatedCard.load()(codes, n); }

void CheckDistinct(const int* codes, int n) {
  uint64_t seen = 0;
  for (int i = 0; i < n; i++) {
    int card = HandRules::CardOf(codes[i]);
    if (card == kNoCard) continue;
    uint64_t bit = 1ull << card;
    if (seen & bit) return ReportRepeatedCard(codes, n);
    seen |= bit;
  }
}

void TOmahaTables::Build() {
  auto start = std::chrono::steady_clock::now();
  std::vector<uint32_t> keys = KeysOf(5, false);
  BuildHash(board, keys, "Omaha board");

  std::vector<uint32_t> values(TBoardHash::kSlots, 0);
  WalkMultisets(5, [&](uint32_t key, const int*, const TRankMasks& masks, int size) {
    if (size == 5) values[board.IndexOfKey(key)] = HighFromMasks(masks);
  });
  std::vector<uint16_t> slotClass;
  std::vector<uint32_t> distinct = NumberClasses(values, slotClass);
  classes = distinct.size();
  CopyInto(distinct, value, "five-card values");

  // The class of every three board ranks with every pair of hole ranks (0 where together they
  // would hold five of a rank); a board row is then the best of its triples' rows.
  constexpr int kTriples = 455;  // multisets of three ranks
  std::vector<std::array<int16_t, kPairs>> withPair(kTriples);
  std::array<int16_t, 13 * 13 * 13> tripleIndex{};
  int triples = 0;
  auto keyOf = [](std::initializer_list<int> ranks) {
    uint32_t key = 0;
    for (int r : ranks) key += KeyWeight(r);
    return key & ((1u << kRankKeyBits) - 1);
  };
  for (int x = 0; x < 13; x++)
    for (int y = x; y < 13; y++)
      for (int z = y; z < 13; z++) {
        tripleIndex[(x * 13 + y) * 13 + z] = static_cast<int16_t>(triples);
        for (int a = 0; a < 13; a++)
          for (int b = 0; b <= a; b++) {
            int same[13] = {};
            for (int r : {x, y, z, a, b}) same[r]++;
            bool five = std::any_of(std::begin(same), std::end(same), [](int n) { return n > 4; });
            withPair[triples][PairIndex(a, b)] =
                five ? 0 : static_cast<int16_t>(slotClass[board.IndexOfKey(keyOf({x, y, z, a, b}))]);
          }
        triples++;
      }

  std::fill(std::begin(packed), std::end(packed), 0);
  WalkMultisets(5, [&](uint32_t boardKey, const int* counts, const TRankMasks&, int size) {
    if (size != 5) return;
    int ranks[5], k = 0;
    for (int r = 0; r < 13; r++)
      for (int i = 0; i < counts[r]; i++) ranks[k++] = r;
    std::array<int16_t, kPairs> best{};
    int seen[10], distinct = 0;  // a paired board repeats some triples
    for (int x = 0; x < 5; x++)
      for (int y = x + 1; y < 5; y++)
        for (int z = y + 1; z < 5; z++) {
          int t = tripleIndex[(ranks[x] * 13 + ranks[y]) * 13 + ranks[z]];
          if (std::find(seen, seen + distinct, t) != seen + distinct) continue;
          seen[distinct++] = t;
          for (int p = 0; p < kPairs; p++) best[p] = std::max(best[p], withPair[t][p]);
        }
    for (int a = 0; a < 13; a++)
      for (int b = 0; b <= a; b++) {
        bool possible = a == b ? counts[a] <= 2 : counts[a] <= 3 && counts[b] <= 3;
        if (!possible) best[PairIndex(a, b)] = 0;  // no hand holds these ranks beside this board
      }
    // In order, 16 bits each, as ReadEntry reads them.
    uint8_t* out = packed + board.IndexOfKey(boardKey) * (kRowBits / 8);
    for (int p = 0; p < kPairs; p++) {
      uint16_t entry = static_cast<uint16_t>(best[p]);
      std::memcpy(out + 2 * p, &entry, sizeof entry);
    }
  });
  buildMs = MsSince(start);
}

}  // namespace HandLookup

// ---------------------------------------------------------------------------------------------
// The evaluators

TRepeatedCardHandler SetRepeatedCardHandler(TRepeatedCardHandler handler) {
  return gRepeatedCard.exchange(handler ? handler : DefaultRepeatedCard);
}

namespace {

#ifndef NDEBUG
void CheckOmahaDistinct(const int* hole, int n, const int* board5) {
  int codes[11] = {};
  int k = 0;
  for (int i = 0; i < n && i < 6; i++) codes[k++] = hole[i];
  for (int i = 0; i < 5; i++) codes[k++] = board5[i];
  CheckDistinct(codes, k);
}
#endif

}  // namespace

void EvalSevenHighMany(const int* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) CheckDistinct(hands + 7 * i, 7);
#endif
  if (!SevenHighManyWide(hands, count, values)) SevenHighManyPortable(hands, count, values);
}

void EvalSevenHighManyBytes(const uint8_t* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) {
    const int codes[7] = {hands[7 * i], hands[7 * i + 1], hands[7 * i + 2], hands[7 * i + 3],
                          hands[7 * i + 4], hands[7 * i + 5], hands[7 * i + 6]};
    CheckDistinct(codes, 7);
  }
#endif
  Seven();
  size_t done = 0;
#if defined(__x86_64__)
  if (WideKind().bytes) {
    SevenHighOfByteCodes(hands, count / 16, values);
    done = count / 16 * 16;
  }
#endif
  for (size_t i = done; i < count; i++) {
    if ((i & 15) == 0) __builtin_prefetch(hands + 7 * i + 4 * kAheadCodes), __builtin_prefetch(hands + 7 * i + 4 * kAheadCodes + 64);
    values[i] = EvalSevenHigh(hands + 7 * i);
  }
}

void EvalRazzMany(const int* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) CheckDistinct(hands + 7 * i, 7);
#endif
  if (!RazzManyWide(hands, count, values)) RazzManyPortable(hands, count, values);
}

void EvalSixPlusHighMany(const int* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) CheckDistinct(hands + 7 * i, 7);
#endif
  if (!SixPlusManyWide(hands, count, values)) SixPlusManyPortable(hands, count, values);
}

void EvalFiveHighMany(const int* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) CheckDistinct(hands + 5 * i, 5);
#endif
  if (!FiveHighManyWide(hands, count, values)) FiveHighManyPortable(hands, count, values);
}

void EvalStudLowMany(const int* hands, size_t count, int* values) {
#ifndef NDEBUG
  for (size_t i = 0; i < count; i++) CheckDistinct(hands + 7 * i, 7);
#endif
  if (!StudLowManyWide(hands, count, values)) StudLowManyPortable(hands, count, values);
}

int EvalOmahaHigh(const int* hole, int n, const int* board5) {
#ifndef NDEBUG
  CheckOmahaDistinct(hole, n, board5);
#endif
  if (n >= 4 && n <= 6) {
    int value = n == 4 ? OmahaHighN<4>(hole, board5) : n == 5 ? OmahaHighN<5>(hole, board5) : OmahaHighN<6>(hole, board5);
    if (value >= 0) return value;
  }
  return OmahaByRules(hole, n, board5);
}

int EvalOmahaLow(const int* hole, int n, const int* board5) {
#ifndef NDEBUG
  CheckOmahaDistinct(hole, n, board5);
#endif
  if (n < 0 || n > 6) return OmahaLowByRules(hole, n, board5);
  uint32_t h = 0, b = 0;
  for (int i = 0; i < n; i++) h |= kLowBits[Lane(hole[i])];
  for (int i = 0; i < 5; i++) b |= kLowBits[Lane(board5[i])];
  // Lowest first: a rank on both sides always fits; at most two only in the hand, three only
  // on the board.
  uint32_t taken = (h & b) | Lowest2(h & ~b) | Lowest3(b & ~h);
  return kLowByMask[taken];
}

THandTablesInfo PrepareHandTables() {
  // The Omaha tables, then razz and 6+ (which read the seven-card hashes), build beside the
  // seven-card tables.
  std::exception_ptr failure;
  std::thread beside([&failure] {
    try {
      Omaha();
      Razz();
      SixPlus();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  const TSevenTables& seven = Seven();
  beside.join();
  if (failure) std::rethrow_exception(failure);
  const TOmahaTables& omaha = Omaha();
  THandTablesInfo info;
  info.sevenBytes = sizeof(kCards) + TSevenHash::MemoryBytes() + TFewerHash::MemoryBytes() + sizeof(seven.high) +
                    sizeof(seven.fewerHigh) + sizeof(seven.flush);
  info.fiveBytes = sizeof(kCards.lo) + TFiveHash::MemoryBytes() + sizeof(seven.fiveHigh) + sizeof(seven.fiveFlush);
  info.sixPlusBytes = sizeof(TSixPlusTables) + sizeof(seven.sixPlusFlush);
  info.razzBytes = sizeof(TRazzTables);
  info.omahaBytes = sizeof(kCards) + TBoardHash::MemoryBytes() + sizeof(omaha.packed) +
                    omaha.classes * sizeof(uint32_t) + sizeof(kPairPlaces) + sizeof(kHoleEntries);
  info.lowBytes = sizeof(kLowBits) + sizeof(kLowByMask);
  info.sevenBuildMs = seven.buildMs;
  info.sixPlusBuildMs = gTables.sixPlus.buildMs;
  info.razzBuildMs = gTables.razz.buildMs;
  info.omahaBuildMs = omaha.buildMs;
  return info;
}
