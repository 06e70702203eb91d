// Shuffles from several threads at once: each thread draws from a generator of its own (no lock
// between them), its hand numbers come from the installed source and are distinct and increasing
// per thread, and with a fixed key every thread deals exactly the decks one thread deals from it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "base/Random.h"

namespace {

std::vector<TCardDeck> Deal(int count, std::vector<int64_t>* numbers = nullptr) {
  std::vector<TCardDeck> decks;
  for (int i = 0; i < count; ++i) {
    TCardDeck deck;
    std::iota(deck.begin(), deck.end(), 1);
    const int64_t number = ShuffleDeck(deck);
    if (numbers) numbers->push_back(number);
    decks.push_back(deck);
  }
  return decks;
}

TEST(RandomThreads, ConcurrentShufflesDrawFromGeneratorsOfTheirOwn) {
  const std::array<uint8_t, 32> key = {42, 1, 2, 3};
  constexpr int kThreads = 3, kEach = 1500;
  std::atomic<int64_t> counter{0};
  SetHandNumberSource([&] { return counter.fetch_add(1) + 1; });  // called by every thread at once
  SeedRandomWithKey(key);
  const std::vector<TCardDeck> reference = Deal(kEach);  // this thread, from the key

  SeedRandomWithKey(key);
  counter = 0;
  std::vector<std::vector<TCardDeck>> decks(kThreads);
  std::vector<std::vector<int64_t>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { decks[static_cast<size_t>(t)] = Deal(kEach, &numbers[static_cast<size_t>(t)]); });
  for (auto& th : threads) th.join();
  std::set<int64_t> all;
  for (int t = 0; t < kThreads; ++t) {
    const auto& n = numbers[static_cast<size_t>(t)];
    for (size_t i = 1; i < n.size(); ++i) ASSERT_LT(n[i - 1], n[i]) << "thread " << t;
    all.insert(n.begin(), n.end());
    EXPECT_EQ(decks[static_cast<size_t>(t)], reference) << "thread " << t << " dealt the key's decks";
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));  // all distinct
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kEach);

  // Seeded from the system, each thread deals decks of its own.
  SeedRandom();
  std::vector<std::vector<TCardDeck>> own(kThreads);
  threads.clear();
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { own[static_cast<size_t>(t)] = Deal(20); });
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_NE(own[static_cast<size_t>(t)], own[0]) << "thread " << t;
  SetHandNumberSource(nullptr);
}

}  // namespace
