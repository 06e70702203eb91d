// Deck shuffles per second from one thread and from several at once (each thread draws from a
// generator of its own), and the cost of the other draws.
#include <benchmark/benchmark.h>

#include <numeric>

#include "base/Random.h"

namespace {

void BM_ShuffleDeck(benchmark::State& state) {
  TCardDeck deck;
  std::iota(deck.begin(), deck.end(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(ShuffleDeck(deck));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShuffleDeck);
BENCHMARK(BM_ShuffleDeck)->Threads(4)->UseRealTime();

void BM_ShuffleDeck6(benchmark::State& state) {
  TCardDeck6 deck;
  std::iota(deck.begin(), deck.end(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(ShuffleDeck6(deck));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShuffleDeck6);

void BM_RandomHex8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RandomHex(4));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomHex8);

void BM_RandomInt52(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RandomInt(52));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomInt52);

}  // namespace

BENCHMARK_MAIN();
