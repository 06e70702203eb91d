// Tables shuffle at once from a restarted store while its writer writes and the console holds it
// now and then: every hand number is dealt once, above every number dealt before the start, and the
// stored counter ends at the last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "base/Random.h"
#include "base/TextHelpers.h"

namespace {

TEST_F(AccountsStore, PacedShufflesDealEveryNumberOnceAcrossAStart) {
  SetHandNumberSource([] { return HouseAccounts->NextHandNumber(); }, [] { HouseAccounts->PaceHandNumbers(); });
  TCardDeck deck{};
  for (int i = 0; i < 3; ++i) ShuffleDeck(deck);
  Restart();
  constexpr int kTables = 4, kHands = 30000;
  std::vector<std::vector<int64_t>> dealt(kTables);
  std::vector<std::thread> tables;
  for (int t = 0; t < kTables; ++t)
    tables.emplace_back([&dealt, t] {
      TCardDeck d{};
      for (int i = 0; i < kHands; ++i) dealt[static_cast<size_t>(t)].push_back(ShuffleDeck(d));
    });
  std::atomic<bool> done{false};
  std::thread console([&done] {
    while (!done) {
      AccountsManager->LockDatabase(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      AccountsManager->LockDatabase(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (auto& t : tables) t.join();
  done = true;
  console.join();
  std::vector<int64_t> all;
  for (const auto& d : dealt) all.insert(all.end(), d.begin(), d.end());
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << "a number dealt twice";
  EXPECT_GT(all.front(), 3);
  EXPECT_EQ(all.back(), HouseAccounts->HandNumber());
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House")["LastHandNumber"], IntText(all.back()));
  SetHandNumberSource(nullptr);
}

}  // namespace
