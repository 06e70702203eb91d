// Shuffles from several threads: each takes its deck order and its hand number under one lock,
// so the numbers are distinct and increasing per thread, and the decks, ordered by hand number,
// are exactly the decks one thread would have dealt from the same stream.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "base/Random.h"

namespace {

TEST(RandomThreads, ConcurrentShufflesGetDistinctIncreasingHandNumbers) {
  const std::array<uint8_t, 32> key = {42, 1, 2, 3};
  constexpr int kThreads = 2, kEach = 2000;
  int64_t counter = 0;
  SetHandNumberSource([&] { return ++counter; });  // runs inside the generator's lock
  SeedRandomWithKey(key);

  std::mutex resultsLock;
  std::map<int64_t, TCardDeck> byNumber;
  std::vector<std::thread> threads;
  std::vector<bool> increasing(kThreads, true);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int64_t last = 0;
      for (int i = 0; i < kEach; ++i) {
        TCardDeck deck;
        std::iota(deck.begin(), deck.end(), 1);
        int64_t number = ShuffleDeck(deck);
        if (number <= last) increasing[static_cast<size_t>(t)] = false;
        last = number;
        std::lock_guard<std::mutex> g(resultsLock);
        byNumber.emplace(number, deck);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (bool inc : increasing) EXPECT_TRUE(inc);
  ASSERT_EQ(byNumber.size(), static_cast<size_t>(kThreads * kEach));  // all distinct
  EXPECT_EQ(byNumber.begin()->first, 1);
  EXPECT_EQ(byNumber.rbegin()->first, kThreads * kEach);

  counter = 0;
  SeedRandomWithKey(key);
  for (const auto& [number, deck] : byNumber) {
    TCardDeck replay;
    std::iota(replay.begin(), replay.end(), 1);
    ASSERT_EQ(ShuffleDeck(replay), number);
    ASSERT_EQ(replay, deck) << "hand " << number;
  }
  SetHandNumberSource(nullptr);
  SeedRandom();
}

}  // namespace
