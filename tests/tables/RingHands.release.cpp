// The long bot runs: 100,000 hands of every family at the most seats it allows, money checked
// after every hand, and 1,000 closes at random points. One test per family, so they run side by
// side. The sanitizer builds take a sample; CARDHALL_BOT_HANDS sets another count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>

#include "settings/GameNames.h"
#include "tables/BotHands.h"

namespace {

class RingHandsLong : public ::testing::TestWithParam<BotGame> {};

TEST_P(RingHandsLong, AHundredThousandBotHands) {
  const char* env = std::getenv("CARDHALL_BOT_HANDS");
#ifdef CARDHALL_EXHAUSTIVE
  const int64_t whole = 100000;
#else
  const int64_t whole = 300;  // the sanitizer builds take a sample
#endif
  const int64_t hands = env && std::atoll(env) > 0 ? std::atoll(env) : whole;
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
#ifdef CARDHALL_EXHAUSTIVE
  const int closes = 1000;
#else
  const int closes = 60;
#endif
  for (int i = 0; i < closes; ++i) {
    const BotGame& game = BotGames()[static_cast<size_t>(i) % BotGames().size()];
    PlayBotHands(game, static_cast<int64_t>(rng() % 4), 7000 + static_cast<uint64_t>(i), false,
                 1 + static_cast<int>(rng() % 2000));
    if (::testing::Test::HasFailure()) break;
  }
}

// Every single game name, not only the families above: a short run of each at the most seats its
// deck allows (seven with six hole cards, eight at Stud and Razz, nine with five hole cards).
TEST(RingHandsEveryGame, EachOfTheSingleGameNamesPlaysBotHands) {
#ifdef CARDHALL_EXHAUSTIVE
  const int64_t hands = 500;
#else
  const int64_t hands = 12;
#endif
  for (int index = 0; index < kSingleGameCount; ++index) {
    const std::string name(GameTypeName(index));
    const int seats = HasStudGame(name) ? 8 : HasOmaha6Game(name) ? 7 : HasOmaha5Game(name) || HasCourchevelGame(name) ? 9 : 10;
    const BotHandsResult r = PlayBotHands({name.c_str(), seats}, hands, 3000 + static_cast<uint64_t>(index));
    EXPECT_GE(r.hands, hands) << name;
    EXPECT_EQ(r.games, std::set<std::string>{name}) << name;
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
