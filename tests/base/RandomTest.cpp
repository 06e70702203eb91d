#include "base/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

const std::array<uint8_t, 32> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                      17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

class Random : public ::testing::Test {
 protected:
  void TearDown() override {
    InjectRandomBytesForTest({});
    SetHandNumberSource(nullptr);
    SeedRandom();
  }
};

TEST_F(Random, FixedKeyGivesAReproducibleStreamAndSystemSeedsDiffer) {
  SeedRandomWithKey(kKey);
  std::string a = RandomHex(32);
  SeedRandomWithKey(kKey);
  EXPECT_EQ(RandomHex(32), a);
  SeedRandom();
  std::string b = RandomHex(32);
  SeedRandom();
  EXPECT_NE(RandomHex(32), b);
  EXPECT_NE(a, b);
  EXPECT_FALSE(RandomSeedFailed());
}

TEST_F(Random, RandomBelowOneConsumesExactlyTwoBytes) {
  SeedRandomWithKey(kKey);
  RandomByte();
  RandomByte();
  uint8_t third = RandomByte();
  SeedRandomWithKey(kKey);
  EXPECT_EQ(RandomBelow(1), 0);
  EXPECT_EQ(RandomByte(), third);
}

TEST_F(Random, RejectionSamplingOnSixteenBitDraws) {
  // For 52 the limit is 65520: 0xFFF0 (65520) is redrawn; the first byte is the high one.
  struct {
    int n;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {52, {0xFF, 0xF0, 0x00, 0x00}, 0},
      {52, {0xFF, 0xFF, 0xFF, 0xEF}, 51},   // 65519 is the last accepted draw
      {52, {0x04, 0xEC}, 1},                // 1260 = 1 x 1260
      {52, {0x04, 0xEB}, 0},                // 1259
      {2, {0x80, 0x00}, 1},
      {2, {0x7F, 0xFF}, 0},
      {65535, {0xFF, 0xFF, 0xFF, 0xFE}, 65534},  // limit 65535: 65535 redrawn
      {3, {0xFF, 0xFF, 0x00, 0x01}, 0},     // limit 65535
  };
  for (const auto& c : cases) {
    InjectRandomBytesForTest(c.bytes);
    EXPECT_EQ(RandomBelow(c.n), c.result) << c.n;
  }
  InjectRandomBytesForTest({});
}

// The reference draw: 16-bit values at or above the largest multiple of n are drawn again, an
// accepted v gives v * n / limit.
int ReferenceBelow(const std::vector<uint8_t>& bytes, size_t& at, int n) {
  const uint32_t un = static_cast<uint32_t>(n), limit = (65536u / un) * un;
  for (;;) {
    const uint32_t v = static_cast<uint32_t>(bytes.at(at)) << 8 | bytes.at(at + 1);
    at += 2;
    if (v < limit) return static_cast<int>(v * un / limit);
  }
}

TEST_F(Random, RandomBelowEqualsTheReferenceAtEveryStepOfItsResult) {
  // Every bound a shuffle uses and some larger ones; for each, the draws where the result steps
  // up (k * q - 1 and k * q), the ends and a spread between them.
  std::vector<int> bounds;
  for (int n = 1; n <= 70; ++n) bounds.push_back(n);
  for (int n : {100, 255, 256, 1000, 4097, 30000, 65535}) bounds.push_back(n);
  for (int n : bounds) {
    const uint32_t q = 65536u / static_cast<uint32_t>(n), limit = q * static_cast<uint32_t>(n);
    std::vector<uint32_t> draws = {0, 1, limit - 1};
    for (uint32_t k = 1; k < static_cast<uint32_t>(n) && k <= 300; ++k) draws.insert(draws.end(), {k * q - 1, k * q});
    for (uint32_t v = 0; v < limit; v += 97) draws.push_back(v);
    std::vector<uint8_t> bytes;
    for (uint32_t v : draws) bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    InjectRandomBytesForTest(bytes);
    size_t at = 0;
    for (size_t i = 0; i < draws.size(); ++i) ASSERT_EQ(RandomBelow(n), ReferenceBelow(bytes, at, n)) << n << " " << draws[i];
  }
  InjectRandomBytesForTest({});
}

TEST_F(Random, DrawsAndShufflesReadTheKeystreamInOrderAcrossItsBlocks) {
  // One byte first, so that the two-byte draws straddle the generator's 4096-byte blocks.
  SeedRandomWithKey(kKey);
  std::vector<uint8_t> stream(20000);
  for (uint8_t& b : stream) b = RandomByte();
  SeedRandomWithKey(kKey);
  ASSERT_EQ(RandomByte(), stream[0]);
  size_t at = 1;
  for (int i = 0; i < 3000; ++i) {
    const int n = 2 + i % 60;
    ASSERT_EQ(RandomBelow(n), ReferenceBelow(stream, at, n)) << i;
  }
  // A shuffle is Fisher-Yates from the top on the same draws.
  for (int hand = 0; hand < 40; ++hand) {
    TCardDeck deck, expected;
    std::iota(deck.begin(), deck.end(), 1);
    expected = deck;
    for (int k = 52; k >= 2; --k)
      std::swap(expected[static_cast<size_t>(ReferenceBelow(stream, at, k))], expected[static_cast<size_t>(k - 1)]);
    ShuffleDeck(deck);
    ASSERT_EQ(deck, expected) << hand;
  }
  ASSERT_LT(at, stream.size());
  EXPECT_EQ(RandomByte(), stream[at]);
}

TEST_F(Random, RandomBelowRefusesOutOfRangeBounds) {
  for (int n : {0, -1, 65536, 1 << 30}) {
    EXPECT_THROW(RandomBelow(n), std::out_of_range) << n;
    EXPECT_THROW(RandomInt(n), std::out_of_range) << n;
  }
  EXPECT_EQ(RandomInt(1), 0);  // the lock was released by the throw
}

TEST_F(Random, RandomHexAndInt) {
  EXPECT_EQ(RandomHex(0), "");
  EXPECT_EQ(RandomHex(-3), "");
  std::string h = RandomHex(4);
  ASSERT_EQ(h.size(), 8u);
  EXPECT_EQ(h.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = RandomInt(10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
}

TEST_F(Random, ShuffleIsFisherYatesFromTheTopAndTakesTheHandNumber) {
  // With injected draws the whole order is known: k = 52 draws 0 (swap 0 and 51), the rest
  // draw k - 1 (no move). Two bytes per draw, no rejections for these values.
  std::vector<uint8_t> bytes = {0, 0};
  for (int k = 51; k >= 2; --k) {
    uint32_t limit = (65536u / static_cast<uint32_t>(k)) * static_cast<uint32_t>(k);
    uint32_t v = (limit / static_cast<uint32_t>(k)) * static_cast<uint32_t>(k - 1);  // lowest draw giving k - 1
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  InjectRandomBytesForTest(bytes);
  int64_t next = 1000;
  SetHandNumberSource([&] { return ++next; });
  TCardDeck deck;
  std::iota(deck.begin(), deck.end(), 1);
  EXPECT_EQ(ShuffleDeck(deck), 1001);
  EXPECT_EQ(deck[0], 52);
  EXPECT_EQ(deck[51], 1);
  for (int i = 1; i < 51; ++i) EXPECT_EQ(deck[static_cast<size_t>(i)], i + 1);

  // Any shuffle is a permutation, and the short deck is shuffled whole too.
  SeedRandom();
  TCardDeck6 six;
  std::iota(six.begin(), six.end(), 17);
  EXPECT_EQ(ShuffleDeck6(six), 1002);
  TCardDeck6 sorted = six;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 36; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], 17 + i);
}

}  // namespace
