// The long bot runs: 100,000 hands of every family at the most seats it allows, money checked
// after every hand. One test per family, so they run side by side. CARDHALL_BOT_HANDS sets another
// count (a quick look by hand).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>

#include "tables/BotHands.h"

namespace {

class RingHandsLong : public ::testing::TestWithParam<BotGame> {};

TEST_P(RingHandsLong, AHundredThousandBotHands) {
  const char* env = std::getenv("CARDHALL_BOT_HANDS");
  const int64_t hands = env && std::atoll(env) > 0 ? std::atoll(env) : 100000;
  const auto start = std::chrono::steady_clock::now();
  const BotHandsResult r = PlayBotHands(GetParam(), hands, 2026);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %lld hands in %.1f s, %d left mid-hand\n", GetParam().Game, static_cast<long long>(r.hands),
              seconds, r.leaves);
  EXPECT_GE(r.hands, hands) << GetParam().Game;
  EXPECT_GT(r.leaves, 0) << GetParam().Game << ": some bots left in the middle of a hand";
}

TEST(RingHandsCloses, AThousandClosesAtRandomPointsOfRandomHands) {
  std::mt19937 rng(4242);
  for (int i = 0; i < 1000; ++i) {
    const BotGame& game = BotGames()[static_cast<size_t>(i) % BotGames().size()];
    PlayBotHands(game, static_cast<int64_t>(rng() % 4), 7000 + static_cast<uint64_t>(i), false,
                 1 + static_cast<int>(rng() % 2000));
    if (::testing::Test::HasFailure()) break;
  }
}

std::string FamilyName(const ::testing::TestParamInfo<BotGame>& info) {
  std::string name;
  for (const char* c = info.param.Game; *c; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Families, RingHandsLong, ::testing::ValuesIn(BotGames()), FamilyName);

}  // namespace
