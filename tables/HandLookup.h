#pragma once
// The lookup data behind the fast evaluators (tables/HandEval.h), shared with their inline
// paths. Nothing here is meant to be used directly.
//
// Every card code (read through its low byte) indexes two 64-bit lanes; a hand's lanes summed
// (plus a bias) give
//   lo: bits 0..15  four suit counters; the bias makes a counter's top bit flag five of a suit
//                   (three for an Omaha board),
//       bits 16..19 the card count and bit 20 a flag that the bias sets and the carry of
//                   exactly N cards clears (N = 7 for hands, 5 for five-card hands and boards),
//       bits 24..27 the number of cards ranked two to five (6+ Hold'em has none),
//       bits 39..63 the rank key: the sum of per-rank weights, a bijection of the rank multiset
//                   (carries out of bit 63 drop, as they should);
//   hi: one 13-bit rank mask per suit, at bit 16 * suit.
// The rank key goes through a perfect hash (tables/TRankHash.h) to a slot, and the slot indexes
// one value table per game; a flush reads the flush suit's rank mask in a table instead. So a
// seven-card hand costs seven adds, one test and two loads, the second in a table of 256 KB.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tables/TRankHash.h"

namespace HandLookup {

// Rank weights (deuce first): every multiset of at most seven ranks, none more than four times,
// has its own sum, below 2^25 (found by a greedy search, smallest weight first).
constexpr uint32_t kRankWeight[13] = {1,      5,      24,     112,     521,     2247,   9244,
                                      30823,  103066, 250154, 667453, 1526359, 3453520};
// Odd, so multiplying keeps the sums distinct modulo 2^25 and spreads them over the buckets;
// chosen so that the seven-card, fewer-card and five-card keys fill power-of-two tables.
constexpr uint32_t kMix = 0x2545F491u;
constexpr uint32_t KeyWeight(int rankIndex) { return (kRankWeight[rankIndex] * kMix) & ((1u << kRankKeyBits) - 1); }
constexpr int kKeyShift = 64 - kRankKeyBits;

constexpr uint64_t kSuitFlags = 0x8888;
constexpr int kCountShift = 16;
constexpr uint64_t kCountFlag = 1ull << 20;
constexpr uint64_t kBelowSixMask = 0xFull << 24;
// Count bias for exactly n cards: n cards carry the count field into the flag and clear it.
constexpr uint64_t CountBias(int n) { return uint64_t(16 - n) << kCountShift | kCountFlag; }
constexpr uint64_t kSevenBias = 0x3333 | CountBias(7);  // a counter reaches 8 at five of a suit
constexpr uint64_t kFiveBias = 0x3333 | CountBias(5);
constexpr uint64_t kBoardBias = 0x5555 | CountBias(5);  // ... at three of a suit (an Omaha board)

struct TCardLanes {
  std::array<uint64_t, 256> lo{}, hi{};
};
constexpr TCardLanes MakeCardLanes() {
  TCardLanes t;
  for (int code = 1; code <= 52; code++) {
    int r = (code - 1) / 4, s = (code - 1) % 4;
    t.lo[code] = uint64_t{KeyWeight(r)} << kKeyShift | (r < 4 ? 1ull << 24 : 0) | 1ull << kCountShift | 1ull << (4 * s);
    t.hi[code] = 1ull << (16 * s + r);
  }
  return t;
}
// A code is read through its low byte (so any int stays inside the lanes); only 1..52 there
// are cards, every other entry is empty. The step-by-step rules read codes the same way.
alignas(64) inline constexpr TCardLanes kCards = MakeCardLanes();
inline uint8_t Lane(int code) { return static_cast<uint8_t>(code); }
inline int FlaggedSuit(uint64_t flags) { return (__builtin_ctzll(flags) - 3) >> 2; }
inline uint32_t SuitMask(uint64_t hi, int suit) { return (hi >> (16 * suit)) & 0x1FFF; }

inline uint64_t SumLo(const int* c, int n, uint64_t bias) {
  uint64_t sum = bias;
  for (int i = 0; i < n; i++) sum += kCards.lo[Lane(c[i])];
  return sum;
}
inline uint64_t SumHi(const int* c, int n) {
  uint64_t sum = 0;
  for (int i = 0; i < n; i++) sum += kCards.hi[Lane(c[i])];
  return sum;
}

// Ace-low presence bits of the ranks ace to eight (bit 0 the ace, bit k the rank k + 1).
constexpr std::array<uint8_t, 256> MakeLowBits() {
  std::array<uint8_t, 256> t{};
  for (int code = 1; code <= 52; code++) {
    int rank = (code - 1) / 4 + 2;
    if (rank == 14) t[code] = 1;
    if (rank <= 8) t[code] = static_cast<uint8_t>(1u << (rank - 1));
  }
  return t;
}
alignas(64) inline constexpr std::array<uint8_t, 256> kLowBits = MakeLowBits();
// Lowest five ranks of an ace-low mask (ace..eight) as a low value; kNoLow with fewer than five.
constexpr std::array<int, 256> MakeLowByMask() {
  std::array<int, 256> t{};
  for (int mask = 0; mask < 256; mask++) {
    int a[5] = {}, k = 0;
    for (int bit = 0; bit < 8 && k < 5; bit++)
      if ((mask >> bit) & 1) a[k++] = bit + 1;
    t[mask] = k < 5 ? 0xFFFFFF : (a[4] << 16 | a[3] << 12 | a[2] << 8 | a[1] << 4 | a[0]);
  }
  return t;
}
alignas(64) inline constexpr std::array<int, 256> kLowByMask = MakeLowByMask();

using TSevenHash = TRankHash<12, 65536>;  // 49,205 multisets of seven ranks
using TFewerHash = TRankHash<12, 32768>;  // 26,950 multisets of at most six ranks
using TFiveHash = TRankHash<12, 8192>;    // 6,175 multisets of five ranks
using TBoardHash = TRankHash<13, 6176>;   // the same five-rank multisets, densely for the Omaha rows

// Seven-card and five-card high hands, and the flushes of every game. Static storage, filled
// once; lookups address it directly.
struct TSevenTables {
  TSevenHash hash;
  TFewerHash fewerHash;
  TFiveHash fiveHash;
  uint32_t high[TSevenHash::kSlots];       // value per slot; an empty slot reads 0
  uint32_t fewerHigh[TFewerHash::kSlots];  // hands of up to six cards
  uint32_t fiveHigh[TFiveHash::kSlots];
  uint32_t fiveFlush[TFiveHash::kSlots];  // the same five ranks in one suit
  uint32_t flush[8192];                   // per suit mask with five or more ranks, else 0
  uint32_t sixPlusFlush[512];             // per mask of the ranks six to ace
  double buildMs;

  void Build();
};
// 6+ Hold'em values by the same slots (hands of sixes to aces only).
struct TSixPlusTables {
  uint32_t seven[TSevenHash::kSlots];
  uint32_t fewer[TFewerHash::kSlots];
  double buildMs;
  void Build(const TSevenTables& hashes);
};
// Razz values by the same slots.
struct TRazzTables {
  uint32_t seven[TSevenHash::kSlots];
  uint32_t fewer[TFewerHash::kSlots];
  double buildMs;
  void Build(const TSevenTables& hashes);
};

// Omaha: per board rank pattern (a slot of the board hash) and per pair of hole ranks, the
// class of the best hand of those two ranks and three of the board's, 16 bits each: one plain
// read an entry (13-bit entries kept the table a fifth smaller but measured 5 to 20 per cent
// slower, the more hole cards the more).
constexpr int kPairs = 91;  // pairs of ranks a >= b
constexpr uint32_t kEntryBits = 16;
constexpr uint32_t kRowBits = kPairs * kEntryBits;
constexpr size_t kPackedBytes = size_t{TBoardHash::kSlots} * kRowBits / 8;
constexpr size_t kMaxClasses = 8192;  // five-card hands by value: 7,462

struct TOmahaTables {
  TBoardHash board;
  uint8_t packed[kPackedBytes];
  uint32_t value[kMaxClasses];  // per class: the non-flush five-card values in order
  size_t classes;
  double buildMs;

  void Build();
};

// Every evaluator table, in static storage; each part is built on its first use.
struct alignas(64) THandTables {
  TSevenTables seven;
  TSixPlusTables sixPlus;
  TRazzTables razz;
  TOmahaTables omaha;
};
extern THandTables gTables;

extern std::atomic<bool> gSevenReady, gSixPlusReady, gRazzReady;
void BuildSeven();  // once, whichever thread gets there first
void BuildSixPlus();
void BuildRazz();

inline const TSevenTables& Seven() {
  if (!gSevenReady.load(std::memory_order_acquire)) BuildSeven();
  return gTables.seven;
}
inline const TSixPlusTables& SixPlus() {
  if (!gSixPlusReady.load(std::memory_order_acquire)) BuildSixPlus();
  return gTables.sixPlus;
}
inline const TRazzTables& Razz() {
  if (!gRazzReady.load(std::memory_order_acquire)) BuildRazz();
  return gTables.razz;
}

// The rare cases, kept out of line: five or more of a suit, fewer cards than the fast path
// takes, 6+ hands holding cards below the six.
int HighOfSums(uint64_t lo, uint64_t hi);  // up to seven cards, lo with kSevenBias
int SevenHighSlow(const int* cards7, uint64_t lo);
int SevenHighSlowBytes(const uint8_t* cards7, uint64_t lo);
int FiveHighSlow(uint64_t lo);
int SixPlusSlow(const int* cards7, uint64_t lo);
int RazzFewer(uint64_t lo);

// EvalFiveHigh on tables already built (the many-hands form checks their readiness once).
inline int FiveHighOf(const TSevenTables& t, const int* c) {
  const uint64_t* lo = kCards.lo.data();
  uint64_t sum = kFiveBias + lo[Lane(c[0])] + lo[Lane(c[1])] + lo[Lane(c[2])] + lo[Lane(c[3])] + lo[Lane(c[4])];
  if (sum & kCountFlag) return FiveHighSlow(sum);
  uint32_t slot = t.fiveHash.Index(sum);
  return static_cast<int>((sum & kSuitFlags) ? t.fiveFlush[slot] : t.fiveHigh[slot]);
}

// The two forms behind EvalSevenHighMany (tables/HandEval.h), both for every input: the wide one
// (512-bit vectors; returns false and does nothing on a processor without them) and the
// portable one. The wide one transposes the hands' codes with byte permutes where the processor
// has them; bytes = false makes it take the 32-bit permutes that every such processor has.
// Tests run each against the one-hand routine.
bool SevenHighManyWide(const int* hands, size_t count, int* values, bool bytes = true);
void SevenHighManyPortable(const int* hands, size_t count, int* values);
bool RazzManyWide(const int* hands, size_t count, int* values, bool bytes = true);  // the same for EvalRazzMany
void RazzManyPortable(const int* hands, size_t count, int* values);
bool SixPlusManyWide(const int* hands, size_t count, int* values, bool bytes = true);  // EvalSixPlusHighMany
void SixPlusManyPortable(const int* hands, size_t count, int* values);
bool StudLowManyWide(const int* hands, size_t count, int* values, bool bytes = true);  // EvalStudLowMany
void StudLowManyPortable(const int* hands, size_t count, int* values);
// EvalFiveHighMany: the wide form only with byte permutes (with bytes = false it returns false).
bool FiveHighManyWide(const int* hands, size_t count, int* values, bool bytes = true);
void FiveHighManyPortable(const int* hands, size_t count, int* values);

// A debug build checks that the cards of a hand are distinct and reports a repeated card
// through the handler of tables/HandEval.h.
void CheckDistinct(const int* codes, int n);
void ReportRepeatedCard(const int* codes, int n);

}  // namespace HandLookup
