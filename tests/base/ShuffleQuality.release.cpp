// Card-by-position uniformity of the shuffles: a chi-square over the 52 x 52 (and 36 x 36)
// table of counts must stay within the 99% bound. A fixed key keeps the run reproducible.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "base/Random.h"

namespace {

#ifdef CARDHALL_EXHAUSTIVE
constexpr int kDecks = 1'000'000;
#else
constexpr int kDecks = 100'000;
#endif

// The upper 99% point of the chi-square distribution (Wilson-Hilferty).
double ChiSquare99(double df) {
  const double z = 2.326348;
  double t = 1.0 - 2.0 / (9.0 * df) + z * std::sqrt(2.0 / (9.0 * df));
  return df * t * t * t;
}

template <typename Deck, typename ShuffleFn>
double CardByPositionChiSquare(ShuffleFn shuffle, int decks) {
  const size_t n = std::tuple_size<Deck>::value;
  std::vector<double> counts(n * n, 0.0);
  Deck deck;
  for (int d = 0; d < decks; ++d) {
    std::iota(deck.begin(), deck.end(), 0);  // fresh order each time: positions are measured from it
    shuffle(deck);
    for (size_t pos = 0; pos < n; ++pos) counts[pos * n + static_cast<size_t>(deck[pos])] += 1;
  }
  const double expected = static_cast<double>(decks) / static_cast<double>(n);
  double chi = 0;
  for (double c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

TEST(ShuffleQuality, FiftyTwoCardsByPosition) {
  SeedRandomWithKey({7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
  double chi = CardByPositionChiSquare<TCardDeck>([](TCardDeck& d) { ShuffleDeck(d); }, kDecks);
  double df = 51.0 * 51.0;
  EXPECT_LT(chi, ChiSquare99(df)) << "decks " << kDecks;
  EXPECT_GT(chi, df * 0.8) << "suspiciously even counts";
  SeedRandom();
}

TEST(ShuffleQuality, ThirtySixCardsByPosition) {
  SeedRandomWithKey({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2});
  double chi = CardByPositionChiSquare<TCardDeck6>([](TCardDeck6& d) { ShuffleDeck6(d); }, kDecks);
  double df = 35.0 * 35.0;
  EXPECT_LT(chi, ChiSquare99(df)) << "decks " << kDecks;
  EXPECT_GT(chi, df * 0.8);
  SeedRandom();
}

// The bound has teeth: the classic broken shuffle (swap each position with any of the 52)
// fails it at the same deck count.
TEST(ShuffleQuality, TheBoundCatchesANaiveShuffle) {
  SeedRandomWithKey({1});
  double chi = CardByPositionChiSquare<TCardDeck>(
      [](TCardDeck& d) {
        for (size_t i = 0; i < d.size(); ++i) std::swap(d[i], d[static_cast<size_t>(RandomInt(52))]);
      },
      kDecks);
  EXPECT_GT(chi, ChiSquare99(51.0 * 51.0));
  SeedRandom();
}

}  // namespace
