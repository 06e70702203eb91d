// Evaluations per second on one core, and the tables' sizes and build times.
//
// Two modes for every seven-card and Omaha routine (the benchmark argument):
//   0 = pool: 65,536 random hands dealt before timing starts, walked in order again and again;
//       the hands and tables stay in the caches;
//   1 = big: 10,000,000 distinct random hands dealt before timing starts, walked once per
//       iteration; the hands stream from memory and the tables compete with them for the caches.
// Never a sequential walk of the deck, which would flatter the caches.
//
// The `Many` benchmarks value the same hands 1,024 a call through EvalSevenHighMany,
// EvalRazzMany, EvalSixPlusHighMany, EvalStudLowMany and EvalFiveHighMany (sixteen hands at a time where the
// processor has 512-bit vectors; the `Portable` one is the form other processors take, the
// `Dwords` one that of 512-bit processors without byte permutes). `SevenHighBytesMany` values
// the same hands held as seven bytes each through EvalSevenHighManyBytes, beside
// `SevenHighBytesBefore`, the yardstick on the same bytes; `SevenReadOnly` only reads and sums
// the int hands, the floor under the big mode.
//
// `SevenSlotsOnly` and `FiveSlotsOnly` are the one-hand loops without the value read and the
// rare-hand test: the floor under `SevenHigh` and `FiveHigh` in each mode.
//
// The `OneByOne` forms are the many-hands routines as processors without 512-bit vectors took
// them before (one hand at a time through the one-hand routine), the yardstick for the portable
// forms beside them.
//
// The `Before` routines are the seven-card evaluators as they were before the one-lookup tables
// (hash and displace on a 32-bit key, a class table, then a value table), kept as the yardstick:
// run them beside the current ones, best with --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "tables/HandEval.h"
#include "tables/HandLookup.h"
#include "tables/HandRules.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The yardstick

namespace Before {

constexpr uint32_t kWeight[13] = {1, 5, 24, 112, 521, 2247, 9244, 30823, 103066, 250154, 667453, 1526359, 3453520};
constexpr uint32_t kMix = 0x96881E89u;
constexpr uint32_t kPositions = 76924, kTail = 512, kSlots = kPositions + kTail;
constexpr int kBucketBits = 14;

struct Lanes {
  std::array<uint64_t, 256> lo{}, hi{};
};
constexpr Lanes MakeLanes() {
  Lanes t;
  for (int code = 1; code <= 52; code++) {
    int r = (code - 1) / 4, s = (code - 1) % 4;
    t.lo[code] = uint64_t{kWeight[r] * kMix} << 32 | 1ull << 16 | 1ull << (4 * s);
    t.hi[code] = 1ull << (16 * s + r);
  }
  return t;
}
alignas(64) constexpr Lanes kLanes = MakeLanes();

struct Tables {
  uint16_t disp[1u << kBucketBits];
  uint16_t highClass[kSlots];
  uint16_t razzClass[kSlots];
  uint16_t flushClass[8192];
  uint32_t highValue[12288];
  uint32_t razzValue[12288];
  uint32_t sixPlusFlush[512];
};
Tables gBefore;

inline uint32_t Index(uint32_t key) {
  return static_cast<uint32_t>((uint64_t{key} * kPositions) >> 32) + gBefore.disp[key & ((1u << kBucketBits) - 1)];
}

// Hash and displace: buckets by the key's low bits, positions by its scaled high bits; biggest
// buckets first, among equals the one reaching highest.
bool BuildHash(const std::vector<uint32_t>& keys) {
  uint32_t buckets = 1u << kBucketBits, mask = buckets - 1;
  std::vector<std::vector<uint32_t>> rows(buckets);
  for (uint32_t key : keys) rows[key & mask].push_back(static_cast<uint32_t>((uint64_t{key} * kPositions) >> 32));
  for (auto& row : rows) std::sort(row.begin(), row.end());
  std::vector<uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (rows[a].size() != rows[b].size()) return rows[a].size() > rows[b].size();
    uint32_t ha = rows[a].empty() ? 0 : rows[a].back(), hb = rows[b].empty() ? 0 : rows[b].back();
    return ha != hb ? ha > hb : a < b;
  });
  std::vector<bool> used(kSlots, false);
  for (uint32_t b : order) {
    if (rows[b].empty()) break;
    bool placed = false;
    for (uint32_t d = 0; d < 65536 && !placed; d++) {
      bool free = std::all_of(rows[b].begin(), rows[b].end(), [&](uint32_t p) { return p + d < kSlots && !used[p + d]; });
      if (!free) continue;
      for (uint32_t p : rows[b]) used[p + d] = true;
      gBefore.disp[b] = static_cast<uint16_t>(d);
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}

template <size_t N>
uint16_t ClassOf(std::vector<uint32_t>& values, uint32_t value, uint32_t (&table)[N]) {
  auto at = std::find(values.begin(), values.end(), value);
  if (at == values.end()) {
    values.push_back(value);
    table[values.size() - 1] = value;
    return static_cast<uint16_t>(values.size() - 1);
  }
  return static_cast<uint16_t>(at - values.begin());
}

void Build() {
  std::vector<uint32_t> keys;
  std::vector<THoleCards> hands;
  int counts[13];
  std::function<void(int, int, uint32_t)> walk = [&](int rank, int size, uint32_t key) {
    if (rank == 13) {
      THoleCards cards{};
      for (int r = 0, k = 0; r < 13; r++)
        for (int i = 0; i < counts[r]; i++, k++) cards[k] = CardCode(r + 2, k % 4 + 1);
      keys.push_back(key);
      hands.push_back(cards);
      return;
    }
    for (int c = 0; c <= 4 && size + c <= 7; c++) {
      counts[rank] = c;
      walk(rank + 1, size + c, key + c * kWeight[rank] * kMix);
    }
  };
  walk(0, 0, 0);
  if (!BuildHash(keys)) std::abort();
  std::vector<uint32_t> high{0}, razz{0};
  gBefore.highValue[0] = gBefore.razzValue[0] = 0;
  for (size_t i = 0; i < keys.size(); i++) {
    std::array<int, 7> low{};
    for (int k = 0; k < 7; k++) low[k] = HandRules::AceLowRank(hands[i][k]);
    gBefore.highClass[Index(keys[i])] = ClassOf(high, HandRules::SevenCardValue(hands[i], false), gBefore.highValue);
    gBefore.razzClass[Index(keys[i])] = ClassOf(razz, HandRules::RazzLowValue(low), gBefore.razzValue);
  }
  for (uint32_t mask = 0; mask < 8192; mask++) {
    int n = __builtin_popcount(mask);
    if (n < 5 || n > 7) continue;
    THoleCards cards{};
    for (int r = 0, k = 0; r < 13; r++)
      if ((mask >> r) & 1) cards[k++] = CardCode(r + 2, 1);
    gBefore.flushClass[mask] = ClassOf(high, HandRules::SevenCardValue(cards, false), gBefore.highValue);
    if (mask < 512 && n <= 7) {
      THoleCards six{};
      for (int r = 0, k = 0; r < 9; r++)
        if ((mask >> r) & 1) six[k++] = CardCode(r + 6, 1);
      gBefore.sixPlusFlush[mask] = HandRules::SevenCardValue(six, true);
    }
  }
}

void Prepare() {
  static const bool built = (Build(), true);
  (void)built;
}

inline uint8_t Lane(int code) { return static_cast<uint8_t>(code); }
inline int FlaggedSuit(uint64_t flags) { return (__builtin_ctzll(flags) - 3) >> 2; }
inline uint32_t SuitMask(uint64_t hi, int suit) { return (hi >> (16 * suit)) & 0x1FFF; }
inline uint32_t RankMask(uint64_t hi) { return static_cast<uint32_t>((hi | hi >> 16 | hi >> 32 | hi >> 48) & 0x1FFF); }

__attribute__((noinline)) int SevenFlush(const int* c, uint64_t lo) {
  uint64_t hi = 0;
  for (int i = 0; i < 7; i++) hi += kLanes.hi[Lane(c[i])];
  return static_cast<int>(gBefore.highValue[gBefore.flushClass[SuitMask(hi, FlaggedSuit(lo & 0x8888))]]);
}

template <typename Code>
inline int SevenHigh(const Code* c) {
  const uint64_t* lo = kLanes.lo.data();
  uint64_t sum = 0x3333 + lo[Lane(c[0])] + lo[Lane(c[1])] + lo[Lane(c[2])] + lo[Lane(c[3])] + lo[Lane(c[4])] +
                 lo[Lane(c[5])] + lo[Lane(c[6])];
  if (sum & 0x8888) {
    const int codes[7] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
    return SevenFlush(codes, sum);
  }
  return static_cast<int>(gBefore.highValue[gBefore.highClass[Index(static_cast<uint32_t>(sum >> 32))]]);
}

// Out of line, as the old 6+, razz and stud-low evaluators were.
__attribute__((noinline)) int SixPlusHigh(const int* c) {
  uint64_t lo = 0x3333, hi = 0;
  for (int i = 0; i < 7; i++) lo += kLanes.lo[Lane(c[i])], hi += kLanes.hi[Lane(c[i])];
  uint32_t ranks = RankMask(hi);
  if (ranks & 0xF) return HandRules::SevenCardValue({c[0], c[1], c[2], c[3], c[4], c[5], c[6]}, true);
  if (uint64_t flags = lo & 0x8888) return static_cast<int>(gBefore.sixPlusFlush[SuitMask(hi, FlaggedSuit(flags)) >> 4]);
  int value = static_cast<int>(gBefore.highValue[gBefore.highClass[Index(static_cast<uint32_t>(lo >> 32))]]);
  int category = HandValueCategory(value);
  if (category == hcFullHouse) return value - (1 << 20);
  constexpr uint32_t kAceToNine = 1u << 12 | 0xF0u;
  if (category < hcStraight && (ranks & kAceToNine) == kAceToNine) return MakeHandValue(hcStraight, 9, 8, 7, 6, 5);
  return value;
}

__attribute__((noinline)) int Razz(const int* c) {
  uint64_t lo = 0;
  for (int i = 0; i < 7; i++) lo += kLanes.lo[Lane(c[i])];
  return static_cast<int>(gBefore.razzValue[gBefore.razzClass[Index(static_cast<uint32_t>(lo >> 32))]]);
}

__attribute__((noinline)) int StudLow(const int* c) {
  uint64_t hi = 0;
  for (int i = 0; i < 7; i++) hi |= kLanes.hi[Lane(c[i])];
  uint32_t ranks = RankMask(hi);
  return HandLookup::kLowByMask[((ranks << 1) | (ranks >> 12)) & 0xFF];
}

}  // namespace Before

// The many-hands forms as processors without 512-bit vectors took them before the two passes:
// one hand at a time through the one-hand routine, the hands ahead fetched early.
template <typename Code, int (*Evaluate)(const Code*), int kPlaces = 7>
void ManyOneByOne(const Code* hands, size_t count, int* values) {
  for (size_t i = 0; i < count; i++) {
    if ((i & 15) == 0)
      for (size_t b = 0; b < 16 * kPlaces * sizeof(Code); b += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(hands + kPlaces * i) + 2048 + b);
    values[i] = Evaluate(hands + kPlaces * i);
  }
}
int SevenHighOfInts(const int* c) { return EvalSevenHigh(c); }
int SevenHighOfBytes(const uint8_t* c) { return EvalSevenHigh(c); }
int SixPlusHighOfInts(const int* c) { return EvalSixPlusHigh(c); }

// ---------------------------------------------------------------------------------------------
// Hands

constexpr size_t kPool = 1 << 16;
constexpr size_t kBig = 10000000;

// Hands of `width` codes each, flat: `count` deals of `cards` cards from a shuffled deck of the
// codes firstCode..52 (places beyond `cards` 0). With distinct, no two hands hold the same cards.
struct Hands {
  size_t count = 0, width = 0;
  std::vector<int> codes;
  const int* operator[](size_t i) const { return codes.data() + i * width; }
};

Hands Deal(size_t count, int cards, int width, int firstCode, unsigned seed, bool distinct) {
  std::mt19937_64 rng(seed);
  std::vector<int> deck;
  for (int code = firstCode; code <= 52; code++) deck.push_back(code);
  size_t dealt = distinct ? count + count / 10 : count;  // a few repeats drop out
  std::vector<int> all(dealt * width, 0);
  std::vector<std::pair<uint64_t, size_t>> masks(dealt);
  for (size_t h = 0; h < dealt; h++) {
    uint64_t mask = 0;
    for (int i = 0; i < cards; i++) {
      std::swap(deck[i], deck[i + rng() % (deck.size() - i)]);
      all[h * width + i] = deck[i];
      mask |= 1ull << deck[i];
    }
    masks[h] = {mask, h};
  }
  std::vector<bool> repeat(dealt, false);
  if (distinct) {
    std::sort(masks.begin(), masks.end());
    for (size_t i = 1; i < dealt; i++) repeat[masks[i].second] = masks[i].first == masks[i - 1].first;
  }
  Hands hands;
  hands.width = static_cast<size_t>(width);
  hands.codes.reserve(count * width);
  for (size_t h = 0; h < dealt && hands.count < count; h++) {
    if (repeat[h]) continue;
    hands.codes.insert(hands.codes.end(), all.begin() + h * width, all.begin() + (h + 1) * width);
    hands.count++;
  }
  return hands;
}

// Seven-card hands of the full deck and of the 36-card deck, in both sizes; dealt once. The
// 36-card deck has only 8,347,680 seven-card hands and the full deck 2,598,960 five-card ones:
// those big sets may repeat hands.
const Hands& SevenHands(int mode) {
  static const Hands pool = Deal(kPool, 7, 7, 1, 1, false);
  static const Hands big = Deal(kBig, 7, 7, 1, 2, true);
  return mode == 0 ? pool : big;
}
const Hands& SixPlusHands(int mode) {
  static const Hands pool = Deal(kPool, 7, 7, 17, 3, false);
  static const Hands big = Deal(kBig, 7, 7, 17, 4, false);
  return mode == 0 ? pool : big;
}
// Five cards in seven places (two empty).
const Hands& FiveHands(int mode) {
  static const Hands pool = Deal(kPool, 5, 7, 1, 5, false);
  static const Hands big = Deal(kBig, 5, 7, 1, 6, false);
  return mode == 0 ? pool : big;
}
// The seven-card hands again, as seven bytes each.
const std::vector<uint8_t>& SevenBytes(int mode) {
  static std::vector<uint8_t> made[2];
  if (made[mode].empty()) {
    const Hands& hands = SevenHands(mode);
    made[mode].assign(hands.codes.begin(), hands.codes.end());
  }
  return made[mode];
}

// Omaha: n hole cards, then the five board cards.
const Hands& OmahaHands(int mode, int n) {
  static std::unique_ptr<Hands> made[2][7];
  auto& slot = made[mode][n];
  if (!slot) slot = std::make_unique<Hands>(Deal(mode == 0 ? kPool : kBig, n + 5, n + 5, 1, 10 + n + 10 * mode, false));
  return *slot;
}

template <typename Evaluate>
void Run(benchmark::State& state, const Hands& hands, Evaluate evaluate) {
  PrepareHandTables();
  Before::Prepare();
  // Locals, so that no call on a rare path makes the loop reload them.
  const int* const first = hands.codes.data();
  const int* const end = first + hands.count * hands.width;
  const size_t width = hands.width;
  int64_t sum = 0;
  for (auto _ : state) {
    for (const int* hand = first; hand != end; hand += width) sum += evaluate(hand);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(hands.count));
}

void Modes(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); }

// ---------------------------------------------------------------------------------------------
// Seven cards: Hold'em and stud

void BM_SevenHigh(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalSevenHigh(c); });
}
BENCHMARK(BM_SevenHigh)->Apply(Modes);

void BM_SevenHighBefore(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return Before::SevenHigh(c); });
}
BENCHMARK(BM_SevenHighBefore)->Apply(Modes);

// Many hands a call, as an equity run or a showdown batch values them: 1,024 hands at a time
// into a buffer that stays in the cache, summed like the one-hand loops' values.
template <typename EvaluateMany>
void RunMany(benchmark::State& state, const Hands& hands, EvaluateMany evaluateMany, size_t places = 7) {
  PrepareHandTables();
  Before::Prepare();
  constexpr size_t kChunk = 1024;
  static int values[kChunk];
  const int* const first = hands.codes.data();
  const size_t count = hands.count;
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t done = 0; done < count; done += kChunk) {
      size_t n = std::min(kChunk, count - done);
      evaluateMany(first + places * done, n, values);
      for (size_t i = 0; i < n; i++) sum += values[i];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_SevenHighMany(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), EvalSevenHighMany);
}
BENCHMARK(BM_SevenHighMany)->Apply(Modes);

// The floor under the big mode: the same hands read and summed, 1,024 a call, no evaluation.
void BM_SevenReadOnly(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), [](const int* hands, size_t count, int* values) {
    int sum = 0;
    for (size_t i = 0; i < 7 * count; i++) sum += hands[i];
    std::fill(values, values + count, 0);
    values[0] = sum;
  });
}
BENCHMARK(BM_SevenReadOnly)->Apply(Modes);

// The floors under the one-hand routines: each hand's lanes summed and its slot worked out, with
// no value read and no test for the rare hands, in the one-hand loop (what a faster table read
// or flush test could reach at most).
template <int kPlaces>
inline uint64_t LaneSum(const int* c, uint64_t bias) {
  const uint64_t* lo = HandLookup::kCards.lo.data();
  uint64_t sum = bias;
#pragma GCC unroll 7
  for (int i = 0; i < kPlaces; i++) sum += lo[HandLookup::Lane(c[i])];
  return sum;
}

void BM_SevenSlotsOnly(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) {
    return static_cast<int>(HandLookup::Seven().hash.Index(LaneSum<7>(c, HandLookup::kSevenBias)));
  });
}
BENCHMARK(BM_SevenSlotsOnly)->Apply(Modes);

void BM_FiveSlotsOnly(benchmark::State& state) {
  Run(state, FiveHands(static_cast<int>(state.range(0))), [](const int* c) {
    return static_cast<int>(HandLookup::Seven().fiveHash.Index(LaneSum<5>(c, HandLookup::kFiveBias)));
  });
}
BENCHMARK(BM_FiveSlotsOnly)->Apply(Modes);

// The portable form of the same, which processors without 512-bit vectors take.
void BM_SevenHighManyPortable(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), HandLookup::SevenHighManyPortable);
}
BENCHMARK(BM_SevenHighManyPortable)->Apply(Modes);

void BM_SevenHighManyOneByOne(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), ManyOneByOne<int, SevenHighOfInts>);
}
BENCHMARK(BM_SevenHighManyOneByOne)->Apply(Modes);

// The wide form with the 32-bit transposition, which 512-bit processors without byte permutes
// take.
void BM_SevenHighManyDwords(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), [](const int* hands, size_t count, int* values) {
    if (!HandLookup::SevenHighManyWide(hands, count, values, /*bytes=*/false))
      HandLookup::SevenHighManyPortable(hands, count, values);
  });
}
BENCHMARK(BM_SevenHighManyDwords)->Apply(Modes);

template <typename Evaluate>
void RunBytes(benchmark::State& state, const std::vector<uint8_t>& hands, Evaluate evaluate) {
  PrepareHandTables();
  Before::Prepare();
  const uint8_t* const first = hands.data();
  const uint8_t* const end = first + hands.size();
  int64_t sum = 0;
  for (auto _ : state) {
    for (const uint8_t* hand = first; hand != end; hand += 7) sum += evaluate(hand);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(hands.size() / 7));
}

void BM_SevenHighBytes(benchmark::State& state) {
  RunBytes(state, SevenBytes(static_cast<int>(state.range(0))), [](const uint8_t* c) { return EvalSevenHigh(c); });
}
BENCHMARK(BM_SevenHighBytes)->Apply(Modes);

// The same hands many a call, 1,024 at a time, as RunMany does it for ints.
template <typename EvaluateMany>
void RunBytesMany(benchmark::State& state, EvaluateMany evaluateMany) {
  PrepareHandTables();
  Before::Prepare();
  const std::vector<uint8_t>& hands = SevenBytes(static_cast<int>(state.range(0)));
  constexpr size_t kChunk = 1024;
  static int values[kChunk];
  const size_t count = hands.size() / 7;
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t done = 0; done < count; done += kChunk) {
      size_t n = std::min(kChunk, count - done);
      evaluateMany(hands.data() + 7 * done, n, values);
      for (size_t i = 0; i < n; i++) sum += values[i];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_SevenHighBytesMany(benchmark::State& state) { RunBytesMany(state, EvalSevenHighManyBytes); }
BENCHMARK(BM_SevenHighBytesMany)->Apply(Modes);

void BM_SevenHighBytesManyOneByOne(benchmark::State& state) {
  RunBytesMany(state, ManyOneByOne<uint8_t, SevenHighOfBytes>);
}
BENCHMARK(BM_SevenHighBytesManyOneByOne)->Apply(Modes);

void BM_SevenHighBytesBefore(benchmark::State& state) {
  RunBytes(state, SevenBytes(static_cast<int>(state.range(0))), [](const uint8_t* c) { return Before::SevenHigh(c); });
}
BENCHMARK(BM_SevenHighBytesBefore)->Apply(Modes);

// Hold'em showdowns as a table values them: deals of one board and nine seats' hole cards (23
// distinct cards a deal, 1,111,111 deals in the big mode). The current routines prepare each
// board once and add every seat's two hole cards to it; the yardstick values the seven places
// of each seat, as the table did.
constexpr int kSeats = 9, kDealCards = 5 + 2 * kSeats;
const Hands& Showdowns(int mode) {
  static const Hands pool = Deal(kPool / kSeats, kDealCards, kDealCards, 1, 7, false);
  static const Hands big = Deal(kBig / kSeats, kDealCards, kDealCards, 1, 8, false);
  return mode == 0 ? pool : big;
}

template <typename ValueSeats>
void RunShowdowns(benchmark::State& state, ValueSeats valueSeats) {
  const Hands& deals = Showdowns(static_cast<int>(state.range(0)));
  PrepareHandTables();
  Before::Prepare();
  const int* const first = deals.codes.data();
  const int* const end = first + deals.count * deals.width;
  int64_t sum = 0;
  for (auto _ : state) {
    for (const int* deal = first; deal != end; deal += kDealCards) sum += valueSeats(deal);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(deals.count * kSeats));
}

void BM_Showdown(benchmark::State& state) {
  RunShowdowns(state, [](const int* deal) {
    THandKey board = THandKey::Of(deal, 5);
    int64_t sum = 0;
    for (int seat = 0; seat < kSeats; seat++) sum += EvalSevenHigh(board.With(deal[5 + 2 * seat]).With(deal[6 + 2 * seat]));
    return sum;
  });
}
BENCHMARK(BM_Showdown)->Apply(Modes);

void BM_ShowdownBefore(benchmark::State& state) {
  RunShowdowns(state, [](const int* deal) {
    int64_t sum = 0;
    for (int seat = 0; seat < kSeats; seat++) {
      const int seven[7] = {deal[0], deal[1], deal[2], deal[3], deal[4], deal[5 + 2 * seat], deal[6 + 2 * seat]};
      sum += Before::SevenHigh(seven);
    }
    return sum;
  });
}
BENCHMARK(BM_ShowdownBefore)->Apply(Modes);

void BM_SixPlusHigh(benchmark::State& state) {
  Run(state, SixPlusHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalSixPlusHigh(c); });
}
BENCHMARK(BM_SixPlusHigh)->Apply(Modes);

void BM_SixPlusHighMany(benchmark::State& state) {
  RunMany(state, SixPlusHands(static_cast<int>(state.range(0))), EvalSixPlusHighMany);
}
BENCHMARK(BM_SixPlusHighMany)->Apply(Modes);

void BM_SixPlusHighManyOneByOne(benchmark::State& state) {
  RunMany(state, SixPlusHands(static_cast<int>(state.range(0))), ManyOneByOne<int, SixPlusHighOfInts>);
}
BENCHMARK(BM_SixPlusHighManyOneByOne)->Apply(Modes);

void BM_SixPlusHighBefore(benchmark::State& state) {
  Run(state, SixPlusHands(static_cast<int>(state.range(0))), [](const int* c) { return Before::SixPlusHigh(c); });
}
BENCHMARK(BM_SixPlusHighBefore)->Apply(Modes);

void BM_Razz(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalRazz(c); });
}
BENCHMARK(BM_Razz)->Apply(Modes);

void BM_RazzMany(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), EvalRazzMany);
}
BENCHMARK(BM_RazzMany)->Apply(Modes);

void BM_RazzManyOneByOne(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), ManyOneByOne<int, EvalRazz>);
}
BENCHMARK(BM_RazzManyOneByOne)->Apply(Modes);

void BM_RazzBefore(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return Before::Razz(c); });
}
BENCHMARK(BM_RazzBefore)->Apply(Modes);

void BM_StudLow(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalStudLow(c); });
}
BENCHMARK(BM_StudLow)->Apply(Modes);

void BM_StudLowMany(benchmark::State& state) {
  RunMany(state, SevenHands(static_cast<int>(state.range(0))), EvalStudLowMany);
}
BENCHMARK(BM_StudLowMany)->Apply(Modes);

void BM_StudLowBefore(benchmark::State& state) {
  Run(state, SevenHands(static_cast<int>(state.range(0))), [](const int* c) { return Before::StudLow(c); });
}
BENCHMARK(BM_StudLowBefore)->Apply(Modes);

// ---------------------------------------------------------------------------------------------
// Five cards

void BM_FiveHigh(benchmark::State& state) {
  Run(state, FiveHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalFiveHigh(c); });
}
BENCHMARK(BM_FiveHigh)->Apply(Modes);

// The same hands, five places each, 1,024 a call.
const Hands& FivePlaceHands(int mode) {
  static const Hands pool = Deal(kPool, 5, 5, 1, 5, false);
  static const Hands big = Deal(kBig, 5, 5, 1, 6, false);
  return mode == 0 ? pool : big;
}
void BM_FiveHighMany(benchmark::State& state) {
  RunMany(state, FivePlaceHands(static_cast<int>(state.range(0))), EvalFiveHighMany, 5);
}
BENCHMARK(BM_FiveHighMany)->Apply(Modes);

void BM_FiveHighManyOneByOne(benchmark::State& state) {
  RunMany(state, FivePlaceHands(static_cast<int>(state.range(0))), ManyOneByOne<int, EvalFiveHigh, 5>, 5);
}
BENCHMARK(BM_FiveHighManyOneByOne)->Apply(Modes);

// The same hands through the seven-place routines, two places empty.
void BM_FiveInSevenPlaces(benchmark::State& state) {
  Run(state, FiveHands(static_cast<int>(state.range(0))), [](const int* c) { return EvalSevenHigh(c); });
}
BENCHMARK(BM_FiveInSevenPlaces)->Apply(Modes);

void BM_FiveInSevenPlacesBefore(benchmark::State& state) {
  Run(state, FiveHands(static_cast<int>(state.range(0))), [](const int* c) { return Before::SevenHigh(c); });
}
BENCHMARK(BM_FiveInSevenPlacesBefore)->Apply(Modes);

// ---------------------------------------------------------------------------------------------
// Omaha (hole cards first, then the five board cards)

void BM_OmahaHigh(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Run(state, OmahaHands(static_cast<int>(state.range(1)), n), [n](const int* c) { return EvalOmahaHigh(c, n, c + n); });
}
BENCHMARK(BM_OmahaHigh)->ArgsProduct({{4, 5, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_OmahaLow(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Run(state, OmahaHands(static_cast<int>(state.range(1)), n), [n](const int* c) { return EvalOmahaLow(c, n, c + n); });
}
BENCHMARK(BM_OmahaLow)->ArgsProduct({{4, 5, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

// Table sizes in bytes and build times in milliseconds, as counters. Run it alone
// (--benchmark_filter=Tables) so that it builds the tables.
void BM_Tables(benchmark::State& state) {
  THandTablesInfo info;
  for (auto _ : state) info = PrepareHandTables();
  state.counters["seven_bytes"] = static_cast<double>(info.sevenBytes);
  state.counters["five_bytes"] = static_cast<double>(info.fiveBytes);
  state.counters["sixplus_bytes"] = static_cast<double>(info.sixPlusBytes);
  state.counters["razz_bytes"] = static_cast<double>(info.razzBytes);
  state.counters["omaha_bytes"] = static_cast<double>(info.omahaBytes);
  state.counters["low_bytes"] = static_cast<double>(info.lowBytes);
  state.counters["seven_build_ms"] = info.sevenBuildMs;
  state.counters["sixplus_build_ms"] = info.sixPlusBuildMs;
  state.counters["razz_build_ms"] = info.razzBuildMs;
  state.counters["omaha_build_ms"] = info.omahaBuildMs;
}
BENCHMARK(BM_Tables)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
