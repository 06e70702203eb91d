// Evaluations per second on one core, over pools of random hands dealt before timing starts
// (never a sequential walk, which would flatter the caches), and the tables' sizes and build
// times.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "tables/HandEval.h"

namespace {

constexpr int kPool = 1 << 16;

// kPool deals of `count` cards each from a shuffled deck of the codes first..52.
std::vector<std::array<int, 11>> DealPool(int count, int firstCode, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::array<int, 11>> pool(kPool);
  std::vector<int> deck;
  for (int code = firstCode; code <= 52; code++) deck.push_back(code);
  for (auto& hand : pool) {
    for (int i = 0; i < count; i++) {
      std::swap(deck[i], deck[i + rng() % (deck.size() - i)]);
      hand[i] = deck[i];
    }
  }
  return pool;
}

template <typename Evaluate>
void Run(benchmark::State& state, const std::vector<std::array<int, 11>>& pool, Evaluate evaluate) {
  PrepareHandTables();
  int64_t sum = 0;
  for (auto _ : state) {
    for (const auto& hand : pool) sum += evaluate(hand.data());
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pool.size()));
}

void BM_SevenCardHigh(benchmark::State& state) {
  static const auto pool = DealPool(7, 1, 1);
  Run(state, pool, [](const int* c) { return EvalSevenHigh(c); });
}
BENCHMARK(BM_SevenCardHigh);

void BM_SixPlusHigh(benchmark::State& state) {
  static const auto pool = DealPool(7, 17, 2);
  Run(state, pool, [](const int* c) { return EvalSixPlusHigh(c); });
}
BENCHMARK(BM_SixPlusHigh);

// Hole cards first, then the five board cards.
void BM_OmahaHigh(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const auto pool = DealPool(n + 5, 1, 3 + n);
  Run(state, pool, [n](const int* c) { return EvalOmahaHigh(c, n, c + n); });
}
BENCHMARK(BM_OmahaHigh)->Arg(4)->Arg(5)->Arg(6);

void BM_OmahaLow(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const auto pool = DealPool(n + 5, 1, 13 + n);
  Run(state, pool, [n](const int* c) { return EvalOmahaLow(c, n, c + n); });
}
BENCHMARK(BM_OmahaLow)->Arg(4);

void BM_Razz(benchmark::State& state) {
  static const auto pool = DealPool(7, 1, 21);
  Run(state, pool, [](const int* c) { return EvalRazz(c); });
}
BENCHMARK(BM_Razz);

void BM_StudLow(benchmark::State& state) {
  static const auto pool = DealPool(7, 1, 22);
  Run(state, pool, [](const int* c) { return EvalStudLow(c); });
}
BENCHMARK(BM_StudLow);

// Table sizes in bytes and build times in milliseconds, as counters, and the wall time of
// PrepareHandTables. Run it alone (--benchmark_filter=Tables) so that it builds the tables.
void BM_Tables(benchmark::State& state) {
  THandTablesInfo info;
  for (auto _ : state) info = PrepareHandTables();
  state.counters["seven_bytes"] = static_cast<double>(info.sevenBytes);
  state.counters["sixplus_bytes"] = static_cast<double>(info.sixPlusBytes);
  state.counters["razz_bytes"] = static_cast<double>(info.razzBytes);
  state.counters["omaha_bytes"] = static_cast<double>(info.omahaBytes);
  state.counters["low_bytes"] = static_cast<double>(info.lowBytes);
  state.counters["seven_build_ms"] = info.sevenBuildMs;
  state.counters["razz_build_ms"] = info.razzBuildMs;
  state.counters["omaha_build_ms"] = info.omahaBuildMs;
}
BENCHMARK(BM_Tables)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
