#pragma once
// The lookup data behind the fast evaluators (tables/HandEval.h), shared with the inline
// seven-card path. Nothing here is meant to be used directly.
//
// Every card code indexes two 64-bit lanes; summing a hand's entries gives
//   lo: bits 0..15 four suit counters, bits 16..23 the card count, bits 32..63 a 32-bit key of
//       the hand's rank multiset (each rank's weight is premultiplied by an odd constant, so the
//       key is already well mixed; carries out of bit 63 drop as they should);
//   hi: one 13-bit rank mask per suit, at bit 16 * suit.
// Adding a bias first makes a suit counter's top bit flag five of a suit (three for an Omaha
// board). The key goes through a minimal perfect hash to a 16-bit class, the class to its value.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tables/TRankHash.h"

namespace HandLookup {

// Rank weights (deuce first): every multiset of at most seven ranks, none more than four times,
// has its own sum (found by a greedy search, smallest weight first).
constexpr uint32_t kRankWeight[13] = {1,      5,      24,     112,     521,     2247,   9244,
                                      30823,  103066, 250154, 667453, 1526359, 3453520};
// Odd, so multiplying keeps the sums distinct; chosen so that both perfect hashes build.
constexpr uint32_t kMix = 0x96881E89u;
constexpr uint32_t MixedWeight(int rankIndex) { return kRankWeight[rankIndex] * kMix; }

constexpr int kCountShift = 16;
constexpr int kKeyShift = 32;
constexpr uint64_t kSuitFlags = 0x8888;
constexpr uint64_t kFiveOfASuitBias = 0x3333;   // a counter reaches 8 at five cards of its suit
constexpr uint64_t kThreeOfASuitBias = 0x5555;  // ... at three (an Omaha board)

struct TCardLanes {
  std::array<uint64_t, 256> lo{}, hi{};
};
constexpr TCardLanes MakeCardLanes() {
  TCardLanes t;
  for (int code = 1; code <= 52; code++) {
    int r = (code - 1) / 4, s = (code - 1) % 4;
    t.lo[code] = uint64_t{MixedWeight(r)} << kKeyShift | 1ull << kCountShift | 1ull << (4 * s);
    t.hi[code] = 1ull << (16 * s + r);
  }
  return t;
}
// A code is read through its low byte (so any int stays inside the lanes); only 1..52 there
// are cards, every other entry is empty. The step-by-step rules read codes the same way.
alignas(64) inline constexpr TCardLanes kCards = MakeCardLanes();
inline uint8_t Lane(int code) { return static_cast<uint8_t>(code); }
inline uint32_t MultisetKey(uint64_t lo) { return static_cast<uint32_t>(lo >> kKeyShift); }
inline int FlaggedSuit(uint64_t flags) { return (__builtin_ctzll(flags) - 3) >> 2; }
inline uint32_t SuitMask(uint64_t hi, int suit) { return (hi >> (16 * suit)) & 0x1FFF; }

using TSevenHash = TRankHash<76924, 512, 14>;  // 76,155 multisets of up to seven ranks
using TFiveHash = TRankHash<6300, 128, 11>;     // 6,175 multisets of exactly five ranks

// Seven-card high and the 6+ flushes; razz shares the multiset hash. Static storage, filled
// once; lookups address it directly.
struct TSevenTables {
  TSevenHash hash;
  uint16_t highClass[TSevenHash::kSlots];
  uint16_t flushClass[8192];  // per suit mask with five or more ranks
  uint32_t highValue[12288];  // per class, ascending
  uint32_t sixPlusFlush[512];  // per mask of the ranks six to ace
  size_t highClasses;
  double buildMs;

  void Build();
  int High(uint64_t lo) const { return static_cast<int>(highValue[highClass[hash.Index(MultisetKey(lo))]]); }
  int Flush(uint32_t suitMask) const { return static_cast<int>(highValue[flushClass[suitMask]]); }
};
// Razz values by the slots of the seven-card multiset hash; only razz tables need them.
struct TRazzTables {
  uint16_t razzClass[TSevenHash::kSlots];
  uint32_t razzValue[12288];
  size_t classes;
  double buildMs;

  void Build(const TSevenHash& hash);
  int Value(const TSevenHash& hash, uint64_t lo) const {
    return static_cast<int>(razzValue[razzClass[hash.Index(MultisetKey(lo))]]);
  }
};

// Omaha: per board rank pattern (a slot of the five-card hash) and per pair of hole ranks, the
// class of the best hand of those two ranks and three of the board's, 13 bits each.
constexpr int kPairs = 91;  // pairs of ranks a >= b
constexpr uint32_t kEntryBits = 13;
constexpr uint32_t kRowBits = (kPairs * kEntryBits + 7) / 8 * 8;  // a row starts on a byte
constexpr size_t kPackedBytes = (size_t{TFiveHash::kSlots} * kRowBits + 7) / 8 + 8;

struct TOmahaTables {
  TFiveHash board;
  uint8_t packed[kPackedBytes];
  uint32_t value[1u << kEntryBits];  // per class: the non-flush five-card values in order
  size_t classes;
  double buildMs;

  void Build();
};

// Every evaluator table, in static storage; each part is built on its first use.
struct alignas(64) THandTables {
  TSevenTables seven;
  TRazzTables razz;
  TOmahaTables omaha;
};
extern THandTables gTables;

extern std::atomic<bool> gSevenReady;
void BuildSeven();  // once, whichever thread gets there first

inline const TSevenTables& Seven() {
  if (!gSevenReady.load(std::memory_order_acquire)) BuildSeven();
  return gTables.seven;
}

// Five or more of a suit: kept out of line.
int SevenFlush(const int* cards7, uint64_t lo);

}  // namespace HandLookup
