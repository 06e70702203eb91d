// The chop's equity against the plain sum over every finishing order, and its money: rounded to
// the smallest prize, the shares pay out exactly the prizes offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "tournaments/ICMChopShares.h"

namespace {

// Every finishing order weighted by the chance of each pick among the players left.
std::vector<double> BruteForceICM(const std::vector<int>& stacks, const std::vector<double>& payouts) {
  const size_t n = stacks.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> eq(n, 0.0);
  // The order starts sorted, so next_permutation visits each of the n! orders once and returns
  // false after the last; seven players make 5040 orders.
  do {
    // Chips still in play, and the chance of this order so far. With 6000, 3000 and 1000 chips the
    // order 0, 1, 2 has the chance 6000/10000 * 3000/4000 * 1000/1000 = 0.45.
    double left = std::accumulate(stacks.begin(), stacks.end(), 0.0), prob = 1.0;
    for (size_t k = 0; k < n; ++k) {
      prob *= stacks[order[k]] / left;
      left -= stacks[order[k]];
    }
    // Places past the end of payouts pay nothing, so there may be fewer prizes than players.
    for (size_t k = 0; k < n && k < payouts.size(); ++k) eq[order[k]] += prob * payouts[k];
  } while (std::next_permutation(order.begin(), order.end()));
  return eq;
}

TEST(ICMChopShares, MatchesEveryFinishingOrderForRandomStacks) {
  std::mt19937 rng(47);
  for (int round = 0; round < 60; ++round) {
    // Sixty rounds give each table size ten turns. The sum over all orders grows with the
    // factorial, which is why the sizes stay below a full table.
    const int players = 2 + round % 6;  // 2..7
    std::uniform_int_distribution<int> chips(1, 50000);
    std::vector<int> stacks(static_cast<size_t>(players));
    for (int& s : stacks) s = chips(rng);
    // Sorting through the reverse iterators puts the biggest stack first. Both computations get
    // the same order, so their results can be compared index by index.
    std::sort(stacks.rbegin(), stacks.rend());
    const int places = 1 + static_cast<int>(rng() % static_cast<unsigned>(players));
    std::vector<double> payouts(static_cast<size_t>(places));
    // Amounts from 0.00 to 999.99, left unsorted: a later place may pay more than an earlier one,
    // and the equities must still agree.
    for (double& p : payouts) p = static_cast<double>(rng() % 100000) / 100.0;
    // The function takes arrays of fixed size, so the entries after the last player and the last
    // place stay zero.
    std::array<int, kICMMaxPlayers> st{};
    std::array<double, kICMMaxPlayers> pay{}, shares{};
    std::copy(stacks.begin(), stacks.end(), st.begin());
    std::copy(payouts.begin(), payouts.end(), pay.begin());
    ASSERT_TRUE(ICMChopShares(players, places, st, pay, shares));
    const std::vector<double> want = BruteForceICM(stacks, payouts);
    for (int i = 0; i < players; ++i) EXPECT_NEAR(want[static_cast<size_t>(i)], shares[static_cast<size_t>(i)], 1e-9);
    // The seats nobody holds must come back as zero, not merely be left out of the comparison.
    for (int i = players; i < kICMMaxPlayers; ++i) EXPECT_EQ(0.0, shares[static_cast<size_t>(i)]);
  }
}

TEST(ICMChopShares, RefusesWhatItCannotShare) {
  std::array<int, kICMMaxPlayers> st{5000, 3000, 2000};
  std::array<double, kICMMaxPlayers> pay{50, 30, 20}, shares{};
  EXPECT_FALSE(ICMChopShares(1, 1, st, pay, shares));   // one player
  EXPECT_FALSE(ICMChopShares(11, 3, st, pay, shares));  // more than a table
  EXPECT_FALSE(ICMChopShares(3, 0, st, pay, shares));   // nothing to share
  EXPECT_FALSE(ICMChopShares(3, 4, st, pay, shares));   // more places than players
  // The empty stack stands between two others, so looking at the first or last stack alone would
  // not find it.
  std::array<int, kICMMaxPlayers> zero{5000, 0, 2000};
  EXPECT_FALSE(ICMChopShares(3, 3, zero, pay, shares));
  std::array<double, kICMMaxPlayers> negative{50, -30, 20};
  EXPECT_FALSE(ICMChopShares(3, 3, st, negative, shares));
  // Equal stacks share equally; ten players are computed.
  std::array<int, kICMMaxPlayers> even{};
  // With ten prizes of 10.0 every finishing order pays each player 10.0, so the expected share
  // needs no calculation.
  even.fill(1000);
  std::array<double, kICMMaxPlayers> ten{};
  ten.fill(10.0);
  ASSERT_TRUE(ICMChopShares(10, 10, even, ten, shares));
  for (double s : shares) EXPECT_NEAR(10.0, s, 1e-9);
}

TEST(ICMChopShares, RoundedSharesPayExactlyThePrizesOffered) {
  // Stacks are listed biggest first, which the comparison of neighbouring shares below relies on.
  // The prizes run from first place down, and minCents is the smallest amount a share may be
  // rounded to.
  struct Case {
    std::vector<int> stacks;
    std::vector<int64_t> prizeCents;
    int64_t minCents;
  };
  const std::vector<Case> cases = {
      {{6000, 3000, 1000}, {5000, 3000, 2000}, 100},           // whole units
      {{6000, 3000, 1000}, {5940, 3696, 2244, 1320}, 1},        // cents; a fourth place nobody here takes
      {{7, 5, 3, 2, 1}, {100001, 33333, 22222}, 1},             // fewer places than players
      {{1000, 1000, 1000}, {10000, 10000, 10000}, 100},         // an even chop
      {{99999, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    std::vector<TMoney> prizes;
    TMoney offered;
    for (size_t j = 0; j < c.prizeCents.size(); ++j) {
      // Raw money counts ten-thousandths of a unit, so a cent is 100 raw: 5000 cents become 500000
      // raw, or 50 units.
      prizes.push_back(TMoney::FromRaw(c.prizeCents[j] * 100));
      // A prize for a place beyond the number of stacks is not part of the chop. In the second
      // case 1320 is left out and 5940 + 3696 + 2244 = 11880 cents are offered.
      if (j < c.stacks.size()) offered += prizes.back();
    }
    const TMoney unit = TMoney::FromRaw(c.minCents * 100);
    const std::vector<TMoney> shares = RoundedICMShares(c.stacks, prizes, unit);
    ASSERT_EQ(c.stacks.size(), shares.size());
    TMoney sum;
    for (size_t i = 0; i < shares.size(); ++i) {
      sum += shares[i];
      EXPECT_EQ(0, shares[i].Raw() % unit.Raw()) << i;
      EXPECT_GE(shares[i], TMoney()) << i;
    }
    EXPECT_EQ(offered, sum);
    // A bigger stack never gets less.
    for (size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i - 1] + unit, shares[i]);
  }
  // Whole units: 50/30/20 over 6000/3000/1000 chips.
  const std::vector<TMoney> three = RoundedICMShares(
      {6000, 3000, 1000}, {TMoney::FromUnits(50), TMoney::FromUnits(30), TMoney::FromUnits(20)}, TMoney::FromUnits(1));
  // The exact equities are about 41.24, 33.83 and 24.93. Rounded to whole units they are 41, 34
  // and 25, which already add up to 100.
  EXPECT_EQ(std::vector<TMoney>({TMoney::FromUnits(41), TMoney::FromUnits(34), TMoney::FromUnits(25)}), three);
  // A stack without chips makes the whole call return an empty list, so a caller must check the
  // size before reading the shares.
  EXPECT_TRUE(RoundedICMShares({5, 0}, {TMoney::FromUnits(1)}, TMoney::FromUnits(1)).empty());
}

}  // namespace
