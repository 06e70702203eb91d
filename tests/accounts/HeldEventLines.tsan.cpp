// Tables book their moves from threads of their own, side by side, each move's event line held with
// its group, while the writer takes the queue (and makes its block roomier for the next take) and
// another thread reads the counts: every line reaches the event log once, in its thread's order,
// and every balance is stored.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "log/TLogData.h"
#include "support/LogFiles.h"

namespace {

TEST(HeldLinesThreads, EveryLineOfEveryThreadReachesTheLogOnceInItsOrder) {
  constexpr int kThreads = 4, kMoves = 600;
  TempDir dir;
  const std::string folder = dir.path() + "/";
  GlobalVar->SetDataFolder(folder);
  auto log = std::make_unique<TLogData>();
  LogData = log.get();
  ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
  std::vector<TAccountData*> players;
  for (int t = 0; t < kThreads; ++t) {
    players.push_back(AddAccount("T" + std::to_string(t)));
    ASSERT_NE(players.back(), nullptr);
  }
  std::atomic<int> running{kThreads};
  std::vector<std::thread> tables;
  for (int t = 0; t < kThreads; ++t)
    tables.emplace_back([&, t] {
      for (int i = 1; i <= kMoves; ++i) {
        AccountsBatch batch(std::span<TAccountData* const>(&players[static_cast<size_t>(t)], 1));
        players[static_cast<size_t>(t)]->IncBalanceFor(true, TMoney::FromUnits(1),
                                                      "t" + std::to_string(t) + " move " + std::to_string(i));
        if (i % 97 == 0) AccountsManager->WakeWriter();
      }
      --running;
    });
  std::thread console([&] {
    while (running.load() > 0) {
      AccountsManager->QueueCount();
      AccountsManager->WaitWritten(1);
    }
  });
  for (auto& t : tables) t.join();
  console.join();
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));

  std::vector<int> last(kThreads, 0);
  int wrong = 0;
  for (const std::string& line : ReadLogFile(LogFilePath(folder, "EventLog", TodayText())).Lines) {
    const size_t at = line.find(" move ");
    if (at == std::string::npos || line.find("|Account|T") == std::string::npos) continue;
    const int t = line[at - 1] - '0';
    const int i = std::stoi(line.substr(at + 6));
    if (t < 0 || t >= kThreads || i != last[static_cast<size_t>(t)] + 1) ++wrong;
    if (t >= 0 && t < kThreads) last[static_cast<size_t>(t)] = i;
  }
  EXPECT_EQ(wrong, 0) << "lines missing, repeated or out of their thread's order";
  const auto stored = ReadRows(folder + "Accounts.db", "SELECT Player, Balance FROM Players ORDER BY Player");
  ASSERT_EQ(stored.size(), static_cast<size_t>(kThreads));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(last[static_cast<size_t>(t)], kMoves);
    EXPECT_EQ(stored[static_cast<size_t>(t)], (std::vector<std::string>{"T" + std::to_string(t), std::to_string(kMoves)}));
  }
  UnloadAccounts();
  LogData = nullptr;
}

}  // namespace
