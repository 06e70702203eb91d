// The equity is worked out over sets of players rather than finishing orders: Reach[S] is the
// chance that the players of S take the first |S| places (in any order), and the player who takes
// place |S| + 1 after them does so with his share of the chips not in S. 2^10 sets of at most ten
// players each: a few thousand steps, against the 3.6 million orders of the plain recursion.
#include "tournaments/ICMChopShares.h"

#include <algorithm>
#include <bit>
#include <cmath>

bool ICMChopShares(int PlayerCount, int PayoutCount, const std::array<int, kICMMaxPlayers>& Stacks,
                   const std::array<double, kICMMaxPlayers>& Payouts, std::array<double, kICMMaxPlayers>& Shares) {
  Shares.fill(0.0);
  if (PlayerCount < 2 || PlayerCount > kICMMaxPlayers || PayoutCount < 1 || PayoutCount > PlayerCount) return false;
  double total = 0;
  for (int i = 0; i < PlayerCount; ++i) {
    if (Stacks[static_cast<size_t>(i)] <= 0) return false;
    total += Stacks[static_cast<size_t>(i)];
  }
  for (int j = 0; j < PayoutCount; ++j)
    if (!(Payouts[static_cast<size_t>(j)] >= 0)) return false;
  const unsigned sets = 1u << PlayerCount;
  std::array<double, 1u << kICMMaxPlayers> reach{};
  std::array<double, 1u << kICMMaxPlayers> chipsIn{};
  for (unsigned s = 1; s < sets; ++s) {
    const int low = std::countr_zero(s);
    chipsIn[s] = chipsIn[s & (s - 1)] + Stacks[static_cast<size_t>(low)];
  }
  reach[0] = 1.0;
  // Sets in increasing order: every subset of S is smaller than S, so Reach[S] is final when read.
  for (unsigned s = 0; s < sets; ++s) {
    const int placed = std::popcount(s);
    if (placed >= PayoutCount || reach[s] == 0.0) continue;
    const double left = total - chipsIn[s];
    const double prize = Payouts[static_cast<size_t>(placed)];
    for (int i = 0; i < PlayerCount; ++i) {
      if (s & (1u << i)) continue;
      const double p = reach[s] * Stacks[static_cast<size_t>(i)] / left;
      Shares[static_cast<size_t>(i)] += p * prize;
      reach[s | (1u << i)] += p;
    }
  }
  for (int i = 0; i < PlayerCount; ++i)
    if (!std::isfinite(Shares[static_cast<size_t>(i)])) {
      Shares.fill(0.0);
      return false;
    }
  return true;
}

std::vector<TMoney> RoundedICMShares(const std::vector<int>& Stacks, const std::vector<TMoney>& Prizes,
                                     TMoney MinPrize) {
  const int players = static_cast<int>(Stacks.size());
  const int places = std::min(players, static_cast<int>(Prizes.size()));
  if (players > kICMMaxPlayers || MinPrize.Raw() <= 0) return {};
  std::array<int, kICMMaxPlayers> stacks{};
  std::array<double, kICMMaxPlayers> payouts{}, shares{};
  TMoney total;
  for (int i = 0; i < players; ++i) stacks[static_cast<size_t>(i)] = Stacks[static_cast<size_t>(i)];
  for (int j = 0; j < places; ++j) {
    payouts[static_cast<size_t>(j)] = static_cast<double>(Prizes[static_cast<size_t>(j)].Raw()) / kMoneyScale;
    total += Prizes[static_cast<size_t>(j)];
  }
  if (!ICMChopShares(players, places, stacks, payouts, shares)) return {};
  std::vector<TMoney> out(static_cast<size_t>(players));
  const double unit = static_cast<double>(MinPrize.Raw()) / kMoneyScale;
  TMoney rest = total;
  for (int i = 1; i < players; ++i) {
    // nearbyint rounds halves to even in the default rounding mode.
    const auto units = static_cast<int64_t>(std::nearbyint(shares[static_cast<size_t>(i)] / unit));
    out[static_cast<size_t>(i)] = MinPrize * units;
    rest -= out[static_cast<size_t>(i)];
  }
  out[0] = rest;
  return out;
}
