#include "tables/HandEval.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tables/HandRules.h"

using namespace HandLookup;

namespace {

inline uint32_t RankMask(uint64_t hi) {
  return static_cast<uint32_t>((hi | hi >> 16 | hi >> 32 | hi >> 48) & 0x1FFF);
}
// Ace-low mask of the ranks ace..eight: bit 0 = ace, bit k = rank k + 1.
inline uint32_t LowMask(uint32_t rankMask) { return ((rankMask << 1) | (rankMask >> 12)) & 0xFF; }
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
// visit(key, counts[0..12], masks, size), key being its mixed key.
template <typename Visit>
void WalkMultisets(int maxCards, Visit&& visit) {
  int counts[13];
  auto walk = [&](auto& self, int rank, int size, uint32_t key, TRankMasks m) -> void {
    if (rank == 13) {
      visit(key, static_cast<const int*>(counts), m, size);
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
      self(self, rank + 1, size + c, key + c * MixedWeight(rank), next);
    }
  };
  walk(walk, 0, 0, 0u, TRankMasks{});
}

// Numbers values in order of first appearance (the seven-card and razz classes need no order):
// a small open-addressing map from value to class.
class TValueNumbering {
 public:
  uint16_t ClassOf(uint32_t value) {
    for (uint32_t i = (value * 0x9E3779B1u) >> (32 - kBits);; i = (i + 1) & (kSize - 1)) {
      if (stored_[i] == value + 1) return classes_[i];
      if (stored_[i] == 0) {
        if (values_.size() >= kSize / 2) throw std::logic_error("hand tables: too many values");
        stored_[i] = value + 1;
        classes_[i] = static_cast<uint16_t>(values_.size());
        values_.push_back(value);
        return classes_[i];
      }
    }
  }
  const std::vector<uint32_t>& Values() const { return values_; }

 private:
  static constexpr int kBits = 15;
  static constexpr uint32_t kSize = 1u << kBits;
  std::vector<uint32_t> stored_ = std::vector<uint32_t>(kSize, 0);  // value + 1, 0 = free
  std::vector<uint16_t> classes_ = std::vector<uint16_t>(kSize, 0);
  std::vector<uint32_t> values_;
};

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

struct PairBits {
  std::array<uint16_t, 256> at{};  // rank index a << 4 | b -> bit offset of the pair in a row
};
constexpr PairBits MakePairBits() {
  PairBits t;
  for (int a = 0; a < 13; a++)
    for (int b = 0; b < 13; b++) t.at[a << 4 | b] = static_cast<uint16_t>(PairIndex(a, b) * kEntryBits);
  return t;
}
constexpr PairBits kPairBits = MakePairBits();

inline uint32_t ReadPacked(const uint8_t* bytes, uint32_t bit) {
  uint32_t word;
  std::memcpy(&word, bytes + (bit >> 3), sizeof word);
  return (word >> (bit & 7)) & ((1u << kEntryBits) - 1);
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
// more). A straight flush needs, in its five ranks, two from the hand and three from the board.
int OmahaFlushValue(uint32_t hs, uint32_t bs) {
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
  TopRanks hand{hs}, board{bs};
  int r[5] = {hand.Next(), hand.Next(), board.Next(), board.Next(), board.Next()};
  std::sort(r, r + 5, [](int x, int y) { return x > y; });
  return MakeHandValue(hcFlush, r[0], r[1], r[2], r[3], r[4]);
}

// Rank index (deuce 0 .. ace 12) by a code's low byte; 16 for an empty place or anything not a
// card.
constexpr std::array<uint8_t, 256> MakeRankIndex() {
  std::array<uint8_t, 256> t{};
  for (int code = 0; code < 256; code++) t[code] = code >= 1 && code <= 52 ? static_cast<uint8_t>((code - 1) / 4) : 16;
  return t;
}
alignas(64) constexpr std::array<uint8_t, 256> kRankIndex = MakeRankIndex();

// The board has three or more of a suit: the flush (or straight flush) of that suit, when the
// hand holds two of it, against the best rank hand.
__attribute__((noinline)) int OmahaWithFlush(const int* hole, int n, const int* board5, uint64_t blo, int value) {
  int suit = FlaggedSuit(blo & kSuitFlags);
  uint64_t bhi = 0, hhi = 0;
  for (int i = 0; i < 5; i++) bhi += kCards.hi[Lane(board5[i])];
  for (int i = 0; i < n; i++) hhi += kCards.hi[Lane(hole[i])];
  uint32_t hs = SuitMask(hhi, suit);
  if ((hs & (hs - 1)) == 0) return value;
  return std::max(value, OmahaFlushValue(hs, SuitMask(bhi, suit)));
}

// -1 when a place is empty (the board not yet complete): the rules decide then.
template <int N>
int OmahaHighN(const int* hole, const int* board5) {
  const TOmahaTables& t = Omaha();
  const uint64_t* lo = kCards.lo.data();
  uint64_t blo = kThreeOfASuitBias + lo[Lane(board5[0])] + lo[Lane(board5[1])] + lo[Lane(board5[2])] +
                 lo[Lane(board5[3])] + lo[Lane(board5[4])];
  uint32_t rank[N], notCards = 0;
  for (int i = 0; i < N; i++) rank[i] = kRankIndex[Lane(hole[i])], notCards |= rank[i];
  if ((notCards & 16) || ((blo >> kCountShift) & 0xFF) != 5) return -1;
  const uint8_t* row = t.packed;
  uint32_t rowBit = t.board.Index(MultisetKey(blo)) * kRowBits;
  uint32_t best = 0;
  for (int i = 0; i < N; i++)
    for (int j = i + 1; j < N; j++) best = std::max(best, ReadPacked(row, rowBit + kPairBits.at[rank[i] << 4 | rank[j]]));
  int value = static_cast<int>(t.value[best]);
  if (blo & kSuitFlags) return OmahaWithFlush(hole, N, board5, blo, value);
  return value;
}

// Lowest five ranks of an ace-low mask (ace..eight) as a low value; kNoLow with fewer than five.
constexpr std::array<int, 256> MakeLowByMask() {
  std::array<int, 256> t{};
  for (int mask = 0; mask < 256; mask++) {
    int a[5] = {}, k = 0;
    for (int bit = 0; bit < 8 && k < 5; bit++)
      if ((mask >> bit) & 1) a[k++] = bit + 1;
    t[mask] = k < 5 ? kNoLow : MakeLowValue(a[0], a[1], a[2], a[3], a[4]);
  }
  return t;
}
constexpr std::array<int, 256> kLowByMask = MakeLowByMask();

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// The seven-card tables

namespace HandLookup {

THandTables gTables;
std::atomic<bool> gSevenReady{false};

void TSevenTables::Build() {
  auto start = std::chrono::steady_clock::now();
  std::vector<uint32_t> keys;
  keys.reserve(76155);
  WalkMultisets(7, [&](uint32_t key, const int*, const TRankMasks&, int) { keys.push_back(key); });
  if (!hash.Build(keys)) throw std::logic_error("hand tables: the seven-card hash constants do not build");

  // Classes straight into the tables; the flush values share their numbering.
  TValueNumbering numbering;
  numbering.ClassOf(0);  // empty slots and short suit masks read value 0
  std::fill(std::begin(highClass), std::end(highClass), 0);
  WalkMultisets(7, [&](uint32_t key, const int*, const TRankMasks& masks, int) {
    highClass[hash.Index(key)] = numbering.ClassOf(HighFromMasks(masks));
  });
  for (uint32_t mask = 0; mask < 8192; mask++) {
    bool five = __builtin_popcount(mask) >= 5;
    flushClass[mask] = five ? numbering.ClassOf(FlushFromMask(mask, false)) : 0;
    if (mask < 512) sixPlusFlush[mask] = five ? FlushFromMask(mask << 4, true) : 0;
  }
  highClasses = numbering.Values().size();
  CopyInto(numbering.Values(), highValue, "high values");
  buildMs = MsSince(start);
}

__attribute__((noinline, cold)) void BuildSeven() {
  static const bool built = (gTables.seven.Build(), gSevenReady.store(true, std::memory_order_release), true);
  (void)built;
}

// Five or more of one suit (about one hand in thirty): that suit's ranks decide.
int SevenFlush(const int* c, uint64_t lo) {
  const uint64_t* hi = kCards.hi.data();
  uint64_t suits = hi[Lane(c[0])] + hi[Lane(c[1])] + hi[Lane(c[2])] + hi[Lane(c[3])] + hi[Lane(c[4])] +
                   hi[Lane(c[5])] + hi[Lane(c[6])];
  return gTables.seven.Flush(SuitMask(suits, FlaggedSuit(lo & kSuitFlags)));
}

void TRazzTables::Build(const TSevenHash& hash) {
  auto start = std::chrono::steady_clock::now();
  TValueNumbering numbering;
  numbering.ClassOf(0);
  std::fill(std::begin(razzClass), std::end(razzClass), 0);
  WalkMultisets(7, [&](uint32_t key, const int*, const TRankMasks& masks, int size) {
    razzClass[hash.Index(key)] = numbering.ClassOf(RazzFromMasks(masks, size));
  });
  classes = numbering.Values().size();
  CopyInto(numbering.Values(), razzValue, "razz values");
  buildMs = MsSince(start);
}

void TOmahaTables::Build() {
  auto start = std::chrono::steady_clock::now();
  std::vector<uint32_t> keys;
  keys.reserve(6175);
  WalkMultisets(5, [&](uint32_t key, const int*, const TRankMasks&, int size) {
    if (size == 5) keys.push_back(key);
  });
  if (!board.Build(keys)) throw std::logic_error("hand tables: the five-card hash constants do not build");

  std::vector<uint32_t> values(TFiveHash::kSlots, 0);
  WalkMultisets(5, [&](uint32_t key, const int*, const TRankMasks& masks, int size) {
    if (size == 5) values[board.Index(key)] = HighFromMasks(masks);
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
  for (int x = 0; x < 13; x++)
    for (int y = x; y < 13; y++)
      for (int z = y; z < 13; z++) {
        tripleIndex[(x * 13 + y) * 13 + z] = static_cast<int16_t>(triples);
        uint32_t tripleKey = MixedWeight(x) + MixedWeight(y) + MixedWeight(z);
        for (int a = 0; a < 13; a++)
          for (int b = 0; b <= a; b++) {
            int same[13] = {};
            for (int r : {x, y, z, a, b}) same[r]++;
            bool five = std::any_of(std::begin(same), std::end(same), [](int n) { return n > 4; });
            withPair[triples][PairIndex(a, b)] =
                five ? 0 : static_cast<int16_t>(slotClass[board.Index(tripleKey + MixedWeight(a) + MixedWeight(b))]);
          }
        triples++;
      }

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
    // Packed in order, a byte at a time.
    uint8_t* out = packed + board.Index(boardKey) * (kRowBits / 8);
    uint64_t bits = 0;
    int held = 0;
    for (int p = 0; p < kPairs; p++) {
      bits |= static_cast<uint64_t>(best[p]) << held;
      for (held += kEntryBits; held >= 8; held -= 8, bits >>= 8) *out++ = static_cast<uint8_t>(bits);
    }
    if (held > 0) *out = static_cast<uint8_t>(bits);
  });
  buildMs = MsSince(start);
}

}  // namespace HandLookup

namespace {

std::atomic<bool> gRazzReady{false};

__attribute__((noinline, cold)) void BuildRazz() {
  static const bool built = (gTables.razz.Build(Seven().hash), gRazzReady.store(true, std::memory_order_release), true);
  (void)built;
}

inline const TRazzTables& Razz() {
  if (!gRazzReady.load(std::memory_order_acquire)) BuildRazz();
  return gTables.razz;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The evaluators

int EvalSixPlusHigh(const int* c) {
  uint64_t lo = kFiveOfASuitBias, hi = 0;
  for (int i = 0; i < 7; i++) lo += kCards.lo[Lane(c[i])], hi += kCards.hi[Lane(c[i])];
  uint32_t ranks = RankMask(hi);
  // Below the six the 6+ straights read differently; the 36-card deck never gets here.
  if (ranks & 0xF) return SevenByRules(c, true);
  const TSevenTables& t = Seven();
  if (uint64_t flags = lo & kSuitFlags) return static_cast<int>(t.sixPlusFlush[SuitMask(hi, FlaggedSuit(flags)) >> 4]);
  int value = t.High(lo);
  int category = HandValueCategory(value);
  if (category == hcFullHouse) return value - (1 << 20);  // the full house ranks below the flush
  constexpr uint32_t kAceToNine = 1u << 12 | 0xF0u;        // A, 9, 8, 7, 6
  if (category < hcStraight && (ranks & kAceToNine) == kAceToNine) return MakeHandValue(hcStraight, 9, 8, 7, 6, 5);
  return value;
}

int EvalOmahaHigh(const int* hole, int n, const int* board5) {
  if (n >= 4 && n <= 6) {
    int value = n == 4 ? OmahaHighN<4>(hole, board5) : n == 5 ? OmahaHighN<5>(hole, board5) : OmahaHighN<6>(hole, board5);
    if (value >= 0) return value;
  }
  return OmahaByRules(hole, n, board5);
}

int EvalOmahaLow(const int* hole, int n, const int* board5) {
  if (n < 0 || n > 6) return OmahaLowByRules(hole, n, board5);
  uint64_t hhi = 0, bhi = 0;
  for (int i = 0; i < n; i++) hhi |= kCards.hi[Lane(hole[i])];
  for (int i = 0; i < 5; i++) bhi |= kCards.hi[Lane(board5[i])];
  uint32_t h = LowMask(RankMask(hhi)), b = LowMask(RankMask(bhi));
  // Lowest first: a rank on both sides always fits; at most two only in the hand, three only
  // on the board.
  uint32_t taken = (h & b) | Lowest2(h & ~b) | Lowest3(b & ~h);
  return kLowByMask[taken];
}

int EvalStudLow(const int* c) {
  uint64_t hi = 0;
  for (int i = 0; i < 7; i++) hi |= kCards.hi[Lane(c[i])];
  return kLowByMask[LowMask(RankMask(hi))];
}

int EvalRazz(const int* c) {
  const TRazzTables& r = Razz();
  uint64_t lo = 0;
  for (int i = 0; i < 7; i++) lo += kCards.lo[Lane(c[i])];
  return r.Value(gTables.seven.hash, lo);
}

THandTablesInfo PrepareHandTables() {
  // The Omaha tables, then razz (which reads the seven-card hash), build beside the seven-card
  // tables.
  std::exception_ptr failure;
  std::thread beside([&failure] {
    try {
      Omaha();
      Razz();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  const TSevenTables& seven = Seven();
  beside.join();
  if (failure) std::rethrow_exception(failure);
  const TOmahaTables& omaha = Omaha();
  const TRazzTables& razz = Razz();
  THandTablesInfo info;
  info.sevenBytes = sizeof(kCards) + TSevenHash::MemoryBytes() + sizeof(seven.highClass) +
                    sizeof(seven.flushClass) + seven.highClasses * sizeof(uint32_t);
  info.sixPlusBytes = sizeof(seven.sixPlusFlush);
  info.razzBytes = sizeof(razz.razzClass) + razz.classes * sizeof(uint32_t);
  info.omahaBytes = sizeof(kCards) + TFiveHash::MemoryBytes() + sizeof(omaha.packed) +
                    omaha.classes * sizeof(uint32_t) + sizeof(kPairBits) + sizeof(kRankIndex);
  info.lowBytes = sizeof(kLowByMask);
  info.sevenBuildMs = seven.buildMs;
  info.razzBuildMs = razz.buildMs;
  info.omahaBuildMs = omaha.buildMs;
  return info;
}
