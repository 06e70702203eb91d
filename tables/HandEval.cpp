#include "tables/HandEval.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tables/HandRules.h"
#include "tables/TRankHash.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Card entries

// Rank weights (deuce first): every multiset of at most seven ranks, none more than four times,
// has its own sum (found by a greedy search, smallest weight first).
constexpr uint32_t kRankWeight[13] = {1,      5,      24,     112,     521,     2247,   9244,
                                      30823,  103066, 250154, 667453, 1526359, 3453520};
// Odd, so multiplying keeps the sums distinct; chosen so that both perfect hashes below build.
constexpr uint32_t kMix = 0x96881E89u;
using TSevenHash = TRankHash<76924, 14>;  // 76,155 multisets of up to seven ranks
using TFiveHash = TRankHash<6300, 11>;    // 6,175 multisets of exactly five ranks

// Low lane: bits 0..31 the multiset key (carries of the sum land in bits 32..34), bits 40..47
// the card count, bits 48..63 four suit counters. High lane: bit 16 * suit + rank index.
constexpr int kCountShift = 40;
constexpr int kSuitShift = 48;
constexpr uint64_t kSuitFlags = 0x8888ull << kSuitShift;
constexpr uint64_t kFiveOfASuitBias = 0x3333ull << kSuitShift;   // a counter reaches 8 at five
constexpr uint64_t kThreeOfASuitBias = 0x5555ull << kSuitShift;  // ... at three (Omaha board)

constexpr uint32_t MixedWeight(int rankIndex) { return kRankWeight[rankIndex] * kMix; }

struct CardLanes {
  std::array<uint64_t, 64> lo{}, hi{};
};
constexpr CardLanes MakeCardLanes() {
  CardLanes t;
  for (int code = 1; code <= 52; code++) {
    int r = (code - 1) / 4, s = (code - 1) % 4;
    t.lo[code] = uint64_t{MixedWeight(r)} | 1ull << kCountShift | 1ull << (kSuitShift + 4 * s);
    t.hi[code] = 1ull << (16 * s + r);
  }
  return t;
}
// Codes 53..63 index empty entries; anything else leaves the fast path.
alignas(64) constexpr CardLanes kCards = MakeCardLanes();
inline bool AllInTable(int orOfCodes) { return (orOfCodes & ~63) == 0; }

inline uint32_t RankMask(uint64_t hi) {
  return static_cast<uint32_t>((hi | hi >> 16 | hi >> 32 | hi >> 48) & 0x1FFF);
}
inline int FlaggedSuit(uint64_t flags) { return (__builtin_ctzll(flags) - kSuitShift - 3) >> 2; }
inline uint32_t SuitMask(uint64_t hi, int suit) { return (hi >> (16 * suit)) & 0x1FFF; }
// Ace-low mask of the ranks ace..eight: bit 0 = ace, bit k = rank k + 1.
inline uint32_t LowMask(uint32_t rankMask) { return ((rankMask << 1) | (rankMask >> 12)) & 0xFF; }
// Rank mask with the ace also below the deuce: bit 0 = ace low, bit k = rank k + 1.
inline uint32_t StraightMask(uint32_t rankMask) { return (rankMask << 1) | (rankMask >> 12); }

// ---------------------------------------------------------------------------------------------
// Values from rank counts, used to fill the tables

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

// counts[2..14]; at most seven cards. The categories of the seven-card rules on rank masks:
// present, twice or more, three times or more, four times.
int HighFromCounts(const int* counts) {
  uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  for (int r = 2; r <= 14; r++) {
    int c = counts[r];
    m1 |= c >= 1 ? RankBit(r) : 0;
    m2 |= c >= 2 ? RankBit(r) : 0;
    m3 |= c >= 3 ? RankBit(r) : 0;
    m4 |= c == 4 ? RankBit(r) : 0;
  }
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

// Razz from ace-low counts[1..13]. exactly[k] holds the ranks held exactly k times (bit r - 1).
// Dropping the first card of the group order moves the highest rank of the biggest group down
// one group; two drops from seven cards, one from six. Then the first five places are read.
int RazzFromCounts(const int* counts) {
  uint32_t exactly[5] = {};
  int c = 0;
  for (int r = 1; r <= 13; r++) exactly[counts[r]] |= 1u << (r - 1), c += counts[r];
  for (int drops = c == 7 ? 2 : c == 6 ? 1 : 0; drops > 0; drops--, c--) {
    int g = 4;
    while (exactly[g] == 0) g--;
    uint32_t top = 1u << (31 - __builtin_clz(exactly[g]));
    exactly[g] &= ~top;
    exactly[g - 1] |= top;
  }
  if (c == 0) return 0;
  int i[5] = {}, k = 0;
  for (int g = 4; g >= 1 && k < 5; g--)
    for (uint32_t m = exactly[g]; m != 0 && k < 5;) {
      int index = 31 - __builtin_clz(m);
      m &= ~(1u << index);
      for (int j = 0; j < g && k < 5; j++) i[k++] = index + 1;
    }
  int category = 1;
  if (c > 3 && i[0] == i[3])
    category = 8;
  else if (c > 4 && i[0] == i[2] && i[3] == i[4])
    category = 7;
  else if (c > 2 && i[0] == i[2])
    category = 4;
  else if (c > 3 && i[0] == i[1] && i[2] == i[3])
    category = 3;
  else if (c > 1 && i[0] == i[1])
    category = 2;
  return MakeHandValue(category, i[0], i[1], i[2], i[3], i[4]);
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

// Every rank multiset of at most maxCards cards (each rank at most four times), or of exactly
// `exactly` cards: its mixed key and its counts (three bits a rank, deuce lowest).
struct Multiset {
  uint32_t key;
  uint64_t packed;
};
void EnumerateMultisets(int maxCards, int exactly, std::vector<Multiset>& out) {
  struct Walk {
    int maxCards, exactly;
    std::vector<Multiset>& out;
    void Go(int rank, int size, uint32_t key, uint64_t packed) {
      if (rank == 13) {
        if (exactly < 0 || size == exactly) out.push_back({key, packed});
        return;
      }
      for (int c = 0; c <= 4 && size + c <= maxCards; c++)
        Go(rank + 1, size + c, key + c * MixedWeight(rank), packed | uint64_t(c) << (3 * rank));
    }
  };
  Walk{maxCards, exactly, out}.Go(0, 0, 0, 0);
}
inline int PackedCount(uint64_t packed, int rankIndex) { return (packed >> (3 * rankIndex)) & 7; }

// Class numbers follow value order, so comparing classes compares values. Numbers the values
// (each below 2^24) with a three-pass radix sort: classOf[i] is the class of values[i], and the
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
// Seven-card tables: high, 6+ flushes and razz share the multiset hash. Static storage, filled
// once; lookups address them directly.

struct SevenTables {
  TSevenHash hash;
  uint16_t highClass[TSevenHash::kSlots];
  uint16_t razzClass[TSevenHash::kSlots];
  uint16_t flushClass[8192];  // per suit mask with five or more ranks
  uint32_t highValue[12288];  // per class
  uint32_t razzValue[12288];
  uint32_t sixPlusFlush[512];  // per mask of the ranks six to ace
  size_t highClasses, razzClasses;
  double buildMs;

  void Build() {
    auto start = std::chrono::steady_clock::now();
    std::vector<Multiset> sets;
    sets.reserve(76155);
    EnumerateMultisets(7, -1, sets);
    std::vector<uint32_t> keys;
    keys.reserve(sets.size());
    for (const Multiset& m : sets) keys.push_back(m.key);
    if (!hash.Build(keys)) throw std::logic_error("hand tables: the seven-card hash constants do not build");

    // Values by slot (empty slots 0), then the flush values by suit mask; numbered together.
    std::vector<uint32_t> high(TSevenHash::kSlots + 8192, 0), razz(TSevenHash::kSlots, 0);
    for (const Multiset& m : sets) {
      int counts[15] = {}, low[14] = {};
      for (int r = 0; r < 13; r++) {
        counts[r + 2] = PackedCount(m.packed, r);
        low[r == 12 ? 1 : r + 2] = counts[r + 2];
      }
      uint32_t slot = hash.Index(m.key);
      high[slot] = HighFromCounts(counts);
      razz[slot] = RazzFromCounts(low);
    }
    for (uint32_t mask = 0; mask < 8192; mask++) {
      if (__builtin_popcount(mask) < 5) continue;
      high[TSevenHash::kSlots + mask] = FlushFromMask(mask, false);
      if (mask < 512) sixPlusFlush[mask] = FlushFromMask(mask << 4, true);
    }
    std::vector<uint16_t> classOf;
    std::vector<uint32_t> values = NumberClasses(high, classOf);
    highClasses = values.size();
    CopyInto(values, highValue, "high values");
    std::copy(classOf.begin(), classOf.begin() + TSevenHash::kSlots, highClass);
    std::copy(classOf.begin() + TSevenHash::kSlots, classOf.end(), flushClass);
    values = NumberClasses(razz, classOf);
    razzClasses = values.size();
    CopyInto(values, razzValue, "razz values");
    std::copy(classOf.begin(), classOf.end(), razzClass);
    buildMs = MsSince(start);
  }

  int High(uint64_t lo) const { return static_cast<int>(highValue[highClass[hash.Index(static_cast<uint32_t>(lo))]]); }
  int Flush(uint32_t suitMask) const { return static_cast<int>(highValue[flushClass[suitMask]]); }
  int Razz(uint64_t lo) const { return static_cast<int>(razzValue[razzClass[hash.Index(static_cast<uint32_t>(lo))]]); }

  size_t HighBytes() const {
    return sizeof(kCards) + TSevenHash::MemoryBytes() + sizeof(highClass) + sizeof(flushClass) +
           highClasses * sizeof(uint32_t);
  }
  size_t RazzBytes() const { return sizeof(razzClass) + razzClasses * sizeof(uint32_t); }
};

alignas(64) SevenTables gSeven;
std::atomic<bool> gSevenReady{false};

// Out of line, so the lookups' fast paths keep no frame for it.
__attribute__((noinline, cold)) void BuildSeven() {
  static const bool built = (gSeven.Build(), gSevenReady.store(true, std::memory_order_release), true);
  (void)built;
}

inline const SevenTables& Seven() {
  if (!gSevenReady.load(std::memory_order_acquire)) BuildSeven();
  return gSeven;
}

// ---------------------------------------------------------------------------------------------
// Omaha tables: per board rank pattern (a slot of the five-card hash) and per pair of hole
// ranks, the class of the best hand of those two ranks and three of the board's, 13 bits each.

constexpr int kPairs = 91;  // pairs of ranks a >= b
constexpr uint32_t kEntryBits = 13;
constexpr uint32_t kRowBits = kPairs * kEntryBits;
constexpr size_t kPackedBytes = (size_t{TFiveHash::kSlots} * kRowBits + 7) / 8 + 8;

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

struct OmahaTables {
  TFiveHash board;
  uint8_t packed[kPackedBytes];
  uint32_t value[1u << kEntryBits];  // per class: the non-flush five-card values in order
  size_t classes;
  double buildMs;

  void Build() {
    auto start = std::chrono::steady_clock::now();
    std::vector<Multiset> sets;
    sets.reserve(6175);
    EnumerateMultisets(5, 5, sets);
    std::vector<uint32_t> keys;
    for (const Multiset& m : sets) keys.push_back(m.key);
    if (!board.Build(keys)) throw std::logic_error("hand tables: the five-card hash constants do not build");

    std::vector<uint32_t> values(TFiveHash::kSlots, 0);
    for (const Multiset& m : sets) {
      int counts[15] = {};
      for (int r = 0; r < 13; r++) counts[r + 2] = PackedCount(m.packed, r);
      values[board.Index(m.key)] = HighFromCounts(counts);
    }
    std::vector<uint16_t> slotClass;
    std::vector<uint32_t> distinct = NumberClasses(values, slotClass);
    classes = distinct.size();
    CopyInto(distinct, value, "five-card values");

    std::memset(packed, 0, sizeof packed);
    for (const Multiset& m : sets) {
      int ranks[5], k = 0, counts[13];
      for (int r = 0; r < 13; r++) {
        counts[r] = PackedCount(m.packed, r);
        for (int i = 0; i < counts[r]; i++) ranks[k++] = r;
      }
      uint32_t triples[10];
      int t = 0;
      for (int x = 0; x < 5; x++)
        for (int y = x + 1; y < 5; y++)
          for (int z = y + 1; z < 5; z++) {
            uint32_t key = MixedWeight(ranks[x]) + MixedWeight(ranks[y]) + MixedWeight(ranks[z]);
            if (std::find(triples, triples + t, key) == triples + t) triples[t++] = key;  // a paired board repeats some
          }
      uint32_t rowBit = board.Index(m.key) * kRowBits;
      for (int a = 0; a < 13; a++) {
        for (int b = 0; b <= a; b++) {
          bool possible = a == b ? counts[a] <= 2 : counts[a] <= 3 && counts[b] <= 3;
          if (!possible) continue;
          uint32_t pairKey = MixedWeight(a) + MixedWeight(b);
          uint32_t best = 0;
          for (int i = 0; i < t; i++) best = std::max<uint32_t>(best, slotClass[board.Index(triples[i] + pairKey)]);
          uint32_t bit = rowBit + PairIndex(a, b) * kEntryBits;
          uint32_t word;
          std::memcpy(&word, &packed[bit >> 3], sizeof word);
          word |= best << (bit & 7);
          std::memcpy(&packed[bit >> 3], &word, sizeof word);
        }
      }
    }
    buildMs = MsSince(start);
  }

  size_t Bytes() const {
    return sizeof(kCards) + TFiveHash::MemoryBytes() + sizeof(packed) + classes * sizeof(uint32_t) + sizeof(kPairBits);
  }
};

alignas(64) OmahaTables gOmaha;
std::atomic<bool> gOmahaReady{false};

__attribute__((noinline, cold)) void BuildOmaha() {
  static const bool built = (gOmaha.Build(), gOmahaReady.store(true, std::memory_order_release), true);
  (void)built;
}

inline const OmahaTables& Omaha() {
  if (!gOmahaReady.load(std::memory_order_acquire)) BuildOmaha();
  return gOmaha;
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

template <int N>
int OmahaHighN(const int* hole, const int* board5) {
  const OmahaTables& t = Omaha();
  uint64_t blo = kThreeOfASuitBias, bhi = 0, hlo = 0, hhi = 0;
  for (int i = 0; i < 5; i++) blo += kCards.lo[board5[i]], bhi += kCards.hi[board5[i]];
  for (int i = 0; i < N; i++) hlo += kCards.lo[hole[i]], hhi += kCards.hi[hole[i]];
  if (((blo >> kCountShift) & 0xFF) != 5 || ((hlo >> kCountShift) & 0xFF) != N) return -1;  // a place still empty
  uint32_t row = t.board.Index(static_cast<uint32_t>(blo)) * kRowBits;
  int rank[N];
  for (int i = 0; i < N; i++) rank[i] = (hole[i] - 1) >> 2;
  uint32_t best = 0;
  for (int i = 0; i < N; i++)
    for (int j = i + 1; j < N; j++) best = std::max(best, ReadPacked(t.packed, row + kPairBits.at[rank[i] << 4 | rank[j]]));
  int value = static_cast<int>(t.value[best]);
  if (uint64_t flags = blo & kSuitFlags) {
    int suit = FlaggedSuit(flags);
    uint32_t hs = SuitMask(hhi, suit);
    if (hs & (hs - 1)) value = std::max(value, OmahaFlushValue(hs, SuitMask(bhi, suit)));
  }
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

inline int OrOf(const int* codes, int n) {
  int any = 0;
  for (int i = 0; i < n; i++) any |= codes[i];
  return any;
}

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
__attribute__((noinline, cold)) int StudLowByRules(const int* c) {
  return HandRules::StudLowValue({c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
}
__attribute__((noinline, cold)) int RazzByRules(const int* c) {
  std::array<int, 7> ranks{};
  for (int i = 0; i < 7; i++) ranks[i] = HandRules::AceLowRank(c[i]);
  return HandRules::RazzLowValue(ranks);
}

}  // namespace

namespace {
// Five or more of one suit (about one hand in thirty): that suit's ranks decide.
__attribute__((noinline)) int SevenFlush(const int* c, uint64_t flags) {
  const uint64_t* hi = kCards.hi.data();
  uint64_t suits = hi[c[0]] + hi[c[1]] + hi[c[2]] + hi[c[3]] + hi[c[4]] + hi[c[5]] + hi[c[6]];
  return gSeven.Flush(SuitMask(suits, FlaggedSuit(flags)));
}
}  // namespace

int EvalSevenHigh(const int* c) {
  if (!AllInTable(c[0] | c[1] | c[2] | c[3] | c[4] | c[5] | c[6])) return SevenByRules(c, false);
  const SevenTables& t = Seven();
  const uint64_t* lo = kCards.lo.data();
  uint64_t sum = kFiveOfASuitBias + lo[c[0]] + lo[c[1]] + lo[c[2]] + lo[c[3]] + lo[c[4]] + lo[c[5]] + lo[c[6]];
  if (uint64_t flags = sum & kSuitFlags) return SevenFlush(c, flags);
  return t.High(sum);
}

int EvalSixPlusHigh(const int* c) {
  if (!AllInTable(c[0] | c[1] | c[2] | c[3] | c[4] | c[5] | c[6])) return SevenByRules(c, true);
  uint64_t lo = kFiveOfASuitBias, hi = 0;
  for (int i = 0; i < 7; i++) lo += kCards.lo[c[i]], hi += kCards.hi[c[i]];
  uint32_t ranks = RankMask(hi);
  // Below the six the 6+ straights read differently; the 36-card deck never gets here.
  if (ranks & 0xF) return SevenByRules(c, true);
  const SevenTables& t = Seven();
  if (uint64_t flags = lo & kSuitFlags) return static_cast<int>(t.sixPlusFlush[SuitMask(hi, FlaggedSuit(flags)) >> 4]);
  int value = t.High(lo);
  int category = HandValueCategory(value);
  if (category == hcFullHouse) return value - (1 << 20);  // the full house ranks below the flush
  constexpr uint32_t kAceToNine = 1u << 12 | 0xF0u;        // A, 9, 8, 7, 6
  if (category < hcStraight && (ranks & kAceToNine) == kAceToNine) return MakeHandValue(hcStraight, 9, 8, 7, 6, 5);
  return value;
}

int EvalOmahaHigh(const int* hole, int n, const int* board5) {
  if (n >= 4 && n <= 6 && AllInTable(OrOf(hole, n) | OrOf(board5, 5))) {
    int value = n == 4 ? OmahaHighN<4>(hole, board5) : n == 5 ? OmahaHighN<5>(hole, board5) : OmahaHighN<6>(hole, board5);
    if (value >= 0) return value;
  }
  return OmahaByRules(hole, n, board5);
}

int EvalOmahaLow(const int* hole, int n, const int* board5) {
  if (n < 0 || n > 6 || !AllInTable(OrOf(hole, n) | OrOf(board5, 5))) return OmahaLowByRules(hole, n, board5);
  uint64_t hhi = 0, bhi = 0;
  for (int i = 0; i < n; i++) hhi |= kCards.hi[hole[i]];
  for (int i = 0; i < 5; i++) bhi |= kCards.hi[board5[i]];
  uint32_t h = LowMask(RankMask(hhi)), b = LowMask(RankMask(bhi));
  // Lowest first: a rank on both sides always fits; at most two only in the hand, three only
  // on the board.
  uint32_t taken = (h & b) | Lowest2(h & ~b) | Lowest3(b & ~h);
  return kLowByMask[taken];
}

int EvalStudLow(const int* c) {
  if (!AllInTable(OrOf(c, 7))) return StudLowByRules(c);
  uint64_t hi = 0;
  for (int i = 0; i < 7; i++) hi |= kCards.hi[c[i]];
  return kLowByMask[LowMask(RankMask(hi))];
}

int EvalRazz(const int* c) {
  if (!AllInTable(OrOf(c, 7))) return RazzByRules(c);
  const SevenTables& t = Seven();
  uint64_t lo = 0;
  for (int i = 0; i < 7; i++) lo += kCards.lo[c[i]];
  return t.Razz(lo);
}

THandTablesInfo PrepareHandTables() {
  const SevenTables& seven = Seven();
  const OmahaTables& omaha = Omaha();
  THandTablesInfo info;
  info.sevenBytes = seven.HighBytes();
  info.sixPlusBytes = sizeof(seven.sixPlusFlush);
  info.razzBytes = seven.RazzBytes();
  info.omahaBytes = omaha.Bytes();
  info.lowBytes = sizeof(kLowByMask);
  info.sevenBuildMs = seven.buildMs;
  info.omahaBuildMs = omaha.buildMs;
  return info;
}
