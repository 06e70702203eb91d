// Time per call of the chop's equity computation for 2 to 10 players (every place paid).
#include <benchmark/benchmark.h>

#include <array>

#include "tournaments/ICMChopShares.h"

namespace {

void BM_ICMChopShares(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  std::array<int, kICMMaxPlayers> stacks{};
  std::array<double, kICMMaxPlayers> payouts{}, shares{};
  for (int i = 0; i < players; ++i) {
    stacks[static_cast<size_t>(i)] = 10000 - 700 * i;
    payouts[static_cast<size_t>(i)] = 1000.0 / (i + 1);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ICMChopShares(players, players, stacks, payouts, shares));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ICMChopShares)->DenseRange(2, 10);

}  // namespace

BENCHMARK_MAIN();
