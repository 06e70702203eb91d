// A run under the thread checker: its table threads holding and playing, late entries seated by the
// tables' own threads, pauses and resumes from outside, readers of the tables and the players as
// the sessions read them, and the stop that joins it all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Clock.h"
#include "support/CapturedLog.h"
#include "tournaments/TourneyWorld.h"

namespace {

TEST(TourneyRunTsan, LateEntriesPausesAndReadersRacingTheTablesUntilTheStop) {
  SetClockSpeed(1000);
  CapturedLog log;
  TourneyWorld w;
  std::vector<std::string> players;
  for (int i = 0; i < 12; ++i) {
    players.push_back("p" + std::to_string(i));
    w.AddAccount(players.back(), 100);
  }
  RecordingTournament* t = w.Online<RecordingTournament>(
      "Cup", {{"Seats", "3"}, {"MaxEntrants", "12"}, {"StartMin", "3"}, {"LateRegMinutes", "600"},
              {"LevelDuration", "1"}, {"BreakTime", "1"}, {"BreakInterval", "2"}});
  const TMoney total = TourneyWorld::Total();
  for (int i = 0; i < 6; ++i) TourneyWorld::Run(t, "Command=Register|Player=" + players[static_cast<size_t>(i)]);
  for (int i = 0; i < 3; ++i)
    TourneyWorld::Run(t, "Command=StartNow|Player=" + players[static_cast<size_t>(i)] + "|Checked=Yes");
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });

  std::atomic<bool> done{false};
  std::thread readers([&] {
    while (!done.load()) {
      for (int n = 0; n <= 5; ++n)
        if (TourneyTableBase* table = t->GetTable(n)) {
          (void)table->GetTablePacket();
          (void)table->Players(0);
          (void)table->OnBreak();
        }
      (void)t->PlayerCounts();
      (void)t->SeatedTable("p7");
      (void)t->TourneyLevelTimer();
      std::this_thread::yield();
    }
  });
  std::thread pauses([&] {
    for (int i = 0; i < 5 && !done.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      t->ChangeGameStatus({tsPlaying}, tsPaused);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      t->ChangeGameStatus({tsPaused}, tsPlaying);
    }
  });
  for (int i = 6; i < 12; ++i) t->QueueAdd("Command=Register|Player=" + players[static_cast<size_t>(i)]);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 12; });
  // Every late entrant is seated by his table's thread.
  TourneyWorld::WaitFor([&] {
    for (const std::string& p : players)
      if (t->IsSeated(p, 0) == 0) return false;
    return true;
  });
  EXPECT_EQ(t->LateEntrants(), 6);
  EXPECT_FALSE(t->LateRegPeriod()) << "full: late registration closed";
  pauses.join();
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  done = true;
  readers.join();
  EXPECT_EQ(t->GameStatus(), tsClosed);
  EXPECT_EQ(TourneyWorld::Total(), total);
  SetClockSpeed(1);
}

}  // namespace
