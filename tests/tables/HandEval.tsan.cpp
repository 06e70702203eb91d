// The evaluator tables build on first use; table threads may get there together.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "tables/HandEval.h"
#include "tables/HandRules.h"

// Each thread deals its own 200 hands from a fixed seed and compares the fast evaluators with
// HandRules; the mismatches are summed and checked only after the joins.
TEST(HandEvalThreads, FirstUseFromManyThreadsAtOnce) {
  constexpr int kThreads = 6;
  std::atomic<int> waiting{kThreads};
  std::atomic<long> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::vector<int> deck(52);
      for (int i = 0; i < 52; i++) deck[i] = i + 1;
      // Counted down once the deck is ready, so the last thread to arrive releases the others.
      waiting--;
      while (waiting.load() > 0) std::this_thread::yield();  // all start evaluating together
      for (int h = 0; h < 200; h++) {
        // Draws only the first 11 places. Swapping keeps all 52 codes in the deck, so the next
        // hand can go on from it without a reset.
        for (int i = 0; i < 11; i++) std::swap(deck[i], deck[i + rng() % (52 - i)]);
        THoleCards seven{deck[0], deck[1], deck[2], deck[3], deck[4], deck[5], deck[6]};
        // Omaha takes places 0 to 5 with this board, so no card repeats; place 6 is shared only
        // with the separate seven-card hands.
        TBoardCards board{deck[6], deck[7], deck[8], deck[9], deck[10]};
        std::array<int, 7> low{};
        for (int i = 0; i < 7; i++) low[i] = HandRules::AceLowRank(seven[i]);
        // Threads start on different tables, so every build races with lookups of another.
        int fast[3], rules[3];
        // Thread 1 at hand 0 starts with 1, so it runs Razz, Omaha, then seven-card high.
        int order = (t + h) % 3;
        for (int k = 0; k < 3; k++) {
          int which = (order + k) % 3;
          if (which == 0) fast[0] = EvalSevenHigh(seven), rules[0] = HandRules::SevenCardValue(seven, false);
          if (which == 1) fast[1] = EvalRazz(seven.data()), rules[1] = HandRules::RazzLowValue(low);
          if (which == 2) fast[2] = EvalOmahaHigh(deck.data(), 6, board.data()), rules[2] = HandRules::OmahaValue(deck.data(), 6, board);
        }
        for (int k = 0; k < 3; k++) mismatches += fast[k] != rules[k];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}
