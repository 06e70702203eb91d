// Money moved through the API survives kills: a stream of balance changes, account creations with
// balances and deletions is cut by SIGKILL six times; after each restart the stored players plus
// house hold exactly what they held at the start, in both currencies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "api/ApiServer.h"
#include "support/StoredTotals.h"

namespace {

TEST(APIMoneyKill, TheStoredTotalStaysExactThroughSixKills) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  ASSERT_EQ(api.Stop(), 0);
  const TMoney start = ReadStoredTotals(api.Accounts(), true).Total();
  const TMoney start2 = ReadStoredTotals(api.Accounts(), false).Total();
  std::mt19937 rng(52);
  std::atomic<int> answered{0};
  for (int kill = 1; kill <= 6; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    std::atomic<bool> stop{false};
    std::thread stream([&, seed = rng()] {
      std::mt19937 r(seed);
      int n = 0;
      while (!stop.load()) {
        const std::string amount = std::to_string(1 + r() % 20) + (r() % 2 ? ".25" : "");
        const std::string player = r() % 2 ? "alice" : "bob";
        std::string reply;
        switch (r() % 6) {
          case 0: reply = api.Api("AccountsIncBalance", "Player=" + player + "&Amount=" + amount); break;
          case 1: reply = api.Api("AccountsDecBalance", "Player=" + player + "&Amount=" + amount + "&Negative=Zero"); break;
          case 2: reply = api.Api("AccountsIncBalance2", "Player=" + player + "&Amount=" + amount); break;
          case 3: reply = api.Api("AccountsDecBalance2", "Player=" + player + "&Amount=" + amount); break;
          case 4:
            reply = api.Api("AccountsAdd", "Player=tmp" + std::to_string(++n) + "k" + std::to_string(kill) +
                                               "&PW=x&Email=t%40x.org&Balance=" + amount + "&Balance2=" + amount);
            break;
          default: reply = api.Api("AccountsDelete", "Player=tmp" + std::to_string(n) + "k" + std::to_string(kill)); break;
        }
        if (reply.rfind("Result=Ok", 0) == 0) answered.fetch_add(1);
      }
    });
    // The kill comes after a drawn number of answered changes, a little later or at once, so
    // that every round cuts a stream that ran (a loaded machine answers few changes a second).
    const int target = answered.load() + 2 + static_cast<int>(rng() % 30);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);  // a server that stopped answering
    while (answered.load() < target && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(answered.load(), target) << "the stream stopped being answered";
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
    api.Kill();
    stop.store(true);
    stream.join();
    EXPECT_EQ(ReadStoredTotals(api.Accounts(), true).Total(), start) << "after the kill";
    EXPECT_EQ(ReadStoredTotals(api.Accounts(), false).Total(), start2) << "after the kill";
  }
  // The last restart applies whatever a kill left for recovery; the totals still hold.
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  ASSERT_EQ(api.Stop(), 0);
  EXPECT_EQ(ReadStoredTotals(api.Accounts(), true).Total(), start);
  EXPECT_EQ(ReadStoredTotals(api.Accounts(), false).Total(), start2);
  EXPECT_GE(answered.load(), 6 * 2) << "the stream ran";
}

}  // namespace
