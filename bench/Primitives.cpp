// The small routines every part of a hand calls: the shared objects' lock taken without contention,
// the money texts, the language texts and the card lists.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Money.h"
#include "base/TMREWLock.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tables/Cards.h"

namespace {

void BM_LockWrite(benchmark::State& state) {
  TMREWLock lock;
  for (auto _ : state) {
    // One item is a whole pair of calls, taking and releasing, on a lock that no other thread can
    // reach.
    lock.BeginWrite();
    lock.EndWrite();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockWrite);

void BM_LockRead(benchmark::State& state) {
  TMREWLock lock;
  for (auto _ : state) {
    lock.BeginRead();
    lock.EndRead();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockRead);

// Readers of one lock on several threads: the word they share is the cost.
void BM_LockReadShared(benchmark::State& state) {
  // Static, so both threads work on the same object; a plain local would give each thread its own
  // lock and nothing would be shared.
  static TMREWLock lock;
  for (auto _ : state) {
    lock.BeginRead();
    lock.EndRead();
  }
  state.SetItemsProcessed(state.iterations());
}
// With real time the rate comes from the wall clock instead of CPU time, which suits two threads
// running side by side.
BENCHMARK(BM_LockReadShared)->Threads(2)->UseRealTime();

// Whole, raw, negative and zero amounts, so the money text benchmarks do not measure just one
// shape of number.
const TMoney kAmounts[] = {TMoney::FromUnits(20), TMoney::FromUnits(1350), TMoney::FromRaw(125000),
                           TMoney::FromRaw(-30000), TMoney::FromRaw(12345), TMoney::FromUnits(0)};

void BM_MoneyText(benchmark::State& state) {
  size_t i = 0;
  // The index runs through the six amounts and starts again, so the result is an average over
  // them.
  for (auto _ : state) benchmark::DoNotOptimize(MoneyText(kAmounts[i++ % std::size(kAmounts)]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoneyText);

void BM_AppendMoneyText(benchmark::State& state) {
  // Declared outside the loop so that its buffer can be reused: clear() empties the text, and
  // later passes need not allocate again once it is large enough.
  std::string out;
  size_t i = 0;
  for (auto _ : state) {
    out.clear();
    AppendMoneyText(out, kAmounts[i++ % std::size(kAmounts)]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendMoneyText);

void BM_TextToMoney(benchmark::State& state) {
  // Whole numbers, fractions of one and four digits, a negative and a zero are parsed in turn.
  const std::string_view texts[] = {"20", "1350", "12.5", "-3", "1.2345", "0"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TextToMoney(texts[i++ % std::size(texts)], TMoney()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToMoney);

void BM_LangValue(benchmark::State& state) {
  int lang = 0;
  // Asks for the same text under the indexes 0 to 5 in turn, then from 0 again.
  for (auto _ : state) benchmark::DoNotOptimize(LangVars::DealerPot->Value(lang++ % 6));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LangValue);

void BM_LangFillInto(benchmark::State& state) {
  // The same string is handed over on every pass, so room it gained earlier is still there for the
  // next.
  std::string line;
  for (auto _ : state) {
    LangVars::DealerWins->FillInto(line, 0, {"Player7", "the pot", "1350"});
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LangFillInto);

void BM_CardListText(benchmark::State& state) {
  // Two cards and five empty places, built before the loop so that CardCode is not part of the
  // time.
  const THoleCards cards = {CardCode(14, 4), CardCode(13, 3), 0, 0, 0, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(CardListText(cards));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CardListText);

}  // namespace

// Expands to main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
