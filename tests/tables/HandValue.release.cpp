// The fast evaluators against the step-by-step rules over every 5-, 6- and 7-card hand (every
// 6+ hand of the 36-card deck) and millions of random hands of the other games, in parallel.
// The Release build runs them whole (CARDHALL_EXHAUSTIVE); the sanitizer builds take a sample.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/HandSamples.h"
#include "tables/HandEval.h"
#include "tables/HandRules.h"

namespace {

#ifdef CARDHALL_EXHAUSTIVE
constexpr long kStride = 1;
constexpr long kRandomHands = 3000000;
constexpr long kOmahaChoiceHands = 1000000;
#else
constexpr long kStride = 997;
constexpr long kRandomHands = 20000;
constexpr long kOmahaChoiceHands = 5000;
#endif

struct Tally {
  std::atomic<long> mismatches{0};
  std::mutex lock;
  std::string first;
  void Mismatch(const THoleCards& cards, int fast, int rules) {
    if (mismatches++ > 0) return;
    std::lock_guard<std::mutex> hold(lock);
    first = HandText(cards.data(), 7) + ": fast " + std::to_string(fast) + ", rules " + std::to_string(rules);
  }
};

std::vector<int> Deck(int lowestCode) {
  std::vector<int> deck;
  for (int code = lowestCode; code <= 52; code++) deck.push_back(code);
  return deck;
}

TEST(HandValueEveryHand, SevenCardHighAndCategoryCounts) {
  PrepareHandTables();
  std::vector<int> deck = Deck(1);
  for (int k : {5, 6, 7}) {
    Tally tally;
    std::array<std::atomic<long>, 10> categories{};
    long visited = ForEachHandParallel(deck.data(), 52, k, kStride, [&](const THoleCards& cards) {
      int fast = EvalSevenHigh(cards);
      int rules = HandRules::SevenCardValue(cards, false);
      if (fast != rules) tally.Mismatch(cards, fast, rules);
      // The other calling forms: bytes, a prepared key, the direct five-card path.
      uint8_t bytes[7];
      for (int i = 0; i < 7; i++) bytes[i] = static_cast<uint8_t>(cards[i]);
      if (int other = EvalSevenHigh(bytes); other != rules) tally.Mismatch(cards, other, rules);
      if (int other = EvalSevenHigh(THandKey::Of(cards.data(), 7)); other != rules) tally.Mismatch(cards, other, rules);
      if (k == 5)
        if (int other = EvalFiveHigh(cards.data()); other != rules) tally.Mismatch(cards, other, rules);
      categories[HandValueCategory(fast)].fetch_add(1, std::memory_order_relaxed);
    });
    EXPECT_EQ(tally.mismatches, 0) << k << " cards, first: " << tally.first;
    if (kStride != 1) continue;
    EXPECT_EQ(visited, k == 5 ? 2598960 : k == 6 ? 20358520 : 133784560);
    if (k == 7) {
      const long expected[10] = {0,       23294460, 58627800, 31433400, 6461620,
                                 6180020, 4047644,  3473184,  224848,   41584};
      for (int c = 1; c <= 9; c++) EXPECT_EQ(categories[c], expected[c]) << "category " << c;
    }
  }
}

TEST(HandValueEveryHand, SixPlusHighOverTheShortDeck) {
  std::vector<int> deck = Deck(17);
  for (int k : {5, 6, 7}) {
    Tally tally;
    std::array<std::atomic<long>, 10> categories{};
    long visited = ForEachHandParallel(deck.data(), 36, k, kStride, [&](const THoleCards& cards) {
      int fast = EvalSixPlusHigh(cards);
      int rules = HandRules::SevenCardValue(cards, true);
      if (fast != rules) tally.Mismatch(cards, fast, rules);
      categories[HandValueCategory(rules)].fetch_add(1, std::memory_order_relaxed);
    });
    EXPECT_EQ(tally.mismatches, 0) << k << " cards, first: " << tally.first;
    if (kStride != 1) continue;
    EXPECT_EQ(visited, k == 5 ? 376992 : k == 6 ? 1947792 : 8347680);
    if (k == 5) {
      // Counted by hand over the nine ranks six to ace, with six straights (A-6-7-8-9 the
      // lowest): the flush (7) is rarer than the full house (6), hence ranks above it.
      const long expected[10] = {0, 122400, 193536, 36288, 16128, 6120, 1728, 480, 288, 24};
      for (int c = 1; c <= 9; c++) EXPECT_EQ(categories[c], expected[c]) << "category " << c;
    }
  }
}

// Every seven-card hand (in the sampled builds those whose lowest card is the 9d) through the
// many-hands forms, high (of ints and of bytes), razz, 6+ and stud low, in the deck's order, 4,096 a call: each value
// is the one-hand routine's, which the tests here hold to the rules. In order, so that runs of
// hands share six cards. Then every hand of the 36-card deck through the 6+ form, and every
// five-card hand through the five-card form.
TEST(HandValueEveryHand, EverySevenCardHandManyAtOnce) {
  PrepareHandTables();
  constexpr size_t kCall = 4096;
  std::vector<int> codes, values(kCall);
  std::vector<uint8_t> bytes;
  codes.reserve(7 * kCall);
  long hands = 0, wrong = 0;
  bool allGames = true;
  auto check = [&] {
    size_t n = codes.size() / 7;
    EvalSixPlusHighMany(codes.data(), n, values.data());
    for (size_t i = 0; i < n; i++) wrong += values[i] != EvalSixPlusHigh(codes.data() + 7 * i);
    if (allGames) {
      EvalSevenHighMany(codes.data(), n, values.data());
      for (size_t i = 0; i < n; i++) wrong += values[i] != EvalSevenHigh(codes.data() + 7 * i);
      bytes.assign(codes.begin(), codes.end());
      EvalSevenHighManyBytes(bytes.data(), n, values.data());
      for (size_t i = 0; i < n; i++) wrong += values[i] != EvalSevenHigh(codes.data() + 7 * i);
      EvalRazzMany(codes.data(), n, values.data());
      for (size_t i = 0; i < n; i++) wrong += values[i] != EvalRazz(codes.data() + 7 * i);
      EvalStudLowMany(codes.data(), n, values.data());
      for (size_t i = 0; i < n; i++) wrong += values[i] != EvalStudLow(codes.data() + 7 * i);
    }
    hands += static_cast<long>(n);
    codes.clear();
  };
  auto every = [&](int lowest, int sampled) {
    int c[7];
    for (c[0] = lowest; c[0] <= 46; c[0]++) {
      if (kStride != 1 && c[0] != sampled) continue;
      for (c[1] = c[0] + 1; c[1] <= 47; c[1]++)
        for (c[2] = c[1] + 1; c[2] <= 48; c[2]++)
          for (c[3] = c[2] + 1; c[3] <= 49; c[3]++)
            for (c[4] = c[3] + 1; c[4] <= 50; c[4]++)
              for (c[5] = c[4] + 1; c[5] <= 51; c[5]++)
                for (c[6] = c[5] + 1; c[6] <= 52; c[6]++) {
                  codes.insert(codes.end(), c, c + 7);
                  if (codes.size() == 7 * kCall) check();
                }
    }
    check();
  };
  every(1, 30);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(hands, kStride == 1 ? 133784560 : 74613);
  allGames = false;
  hands = 0;
  every(17, 30);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(hands, kStride == 1 ? 8347680 : 74613);

  // Every five-card hand, five places each, through the five-card form.
  hands = 0;
  int c[5];
  for (c[0] = 1; c[0] <= 48; c[0]++) {
    if (kStride != 1 && c[0] != 30) continue;
    for (c[1] = c[0] + 1; c[1] <= 49; c[1]++)
      for (c[2] = c[1] + 1; c[2] <= 50; c[2]++)
        for (c[3] = c[2] + 1; c[3] <= 51; c[3]++)
          for (c[4] = c[3] + 1; c[4] <= 52; c[4]++) codes.insert(codes.end(), c, c + 5);
    size_t n = codes.size() / 5;
    std::vector<int> fiveValues(n);
    EvalFiveHighMany(codes.data(), n, fiveValues.data());
    for (size_t i = 0; i < n; i++) wrong += fiveValues[i] != EvalFiveHigh(codes.data() + 5 * i);
    hands += static_cast<long>(n);
    codes.clear();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(hands, kStride == 1 ? 2598960 : 7315);
}

// Runs compare(seed, hands) on several threads with their own seeds and adds up the reports.
HandSampleReport InParallel(HandSampleReport (*compare)(unsigned, long), unsigned seed, long hands) {
  constexpr int kThreads = 8;
  std::vector<HandSampleReport> reports(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; t++)
    pool.emplace_back([&, t] { reports[t] = compare(seed + t, hands / kThreads); });
  for (std::thread& thread : pool) thread.join();
  HandSampleReport total;
  for (const HandSampleReport& r : reports) {
    total.compared += r.compared;
    for (long i = 0; i < r.mismatches; i++) total.Mismatch(r.firstMismatch);
  }
  return total;
}

TEST(HandValueEveryHand, RandomHandsOfEveryGame) {
  HandSampleReport report = InParallel(CompareRandomHands, /*seed=*/2026, kRandomHands);
  EXPECT_EQ(report.mismatches, 0) << report.firstMismatch;
  EXPECT_GE(report.compared, kRandomHands);
}

TEST(HandValueEveryHand, OmahaRulesAreTheBestTwoPlusThree) {
  HandSampleReport report = InParallel(CompareOmahaWithEveryChoice, /*seed=*/77, kOmahaChoiceHands);
  EXPECT_EQ(report.mismatches, 0) << report.firstMismatch;
}

}  // namespace
