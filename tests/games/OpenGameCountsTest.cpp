/*
 * Checks the counters for cash tables and tournaments against lists filled with games in known
 * statuses. Each test builds games on the heap, hands them to the process-wide lists, calls a
 * counter and compares its output parameters with totals worked out by hand. Open and locked are
 * separate groups: a game with a password counts as locked and not as open. The lists outlive a
 * test, so the fixture empties them afterwards.
 */
#include <gtest/gtest.h>

#include "base/DXObject.h"
#include "games/OpenGameCounts.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "settings/TGlobalVar.h"
#include "support/TestRingGame.h"
#include "support/TestTournament.h"

namespace {

class OpenGameCounts : public ::testing::Test {
 protected:
  // A game left behind would change the next test's totals and spoil the zeros expected of empty
  // lists. Holds taken in a test body are already released here, since its locals end first.
  void TearDown() override {
    RingGameList->Clear(true);
    TournamentList->Clear(true);
  }
};

TEST_F(OpenGameCounts, CashTablesCountWhilePausedRunningOrWaiting) {
  struct Row {
    const char* id;
    TRingStatus status;
    const char* password;
  };
  const Row rows[] = {
      {"Closed", rsClosed, ""},          {"Closing now", rsCloseNow, ""},   {"After the hand", rsCloseHand, ""},
      {"Paused", rsPaused, ""},          {"Running", rsRunning, ""},        {"Waiting", rsWaiting, ""},
      {"Locked running", rsRunning, "x"}, {"Locked waiting", rsWaiting, "pw"}, {"Locked closing", rsCloseHand, "pw"},
      {"Locked closed", rsClosed, "pw"},
  };
  for (const Row& r : rows) {
    auto* table = new TestRingGame(r.id);
    table->Status = r.status;
    table->PasswordText = r.password;
    ASSERT_TRUE(RingGameList->AddKeyObject(r.id, table));
  }
  // Paused, Running and Waiting give the 3 open tables; Locked running and Locked waiting give the
  // 2 locked ones. The -1 starts show that both outputs were written.
  int open = -1, locked = -1;
  CountOpenRingGames(open, locked);
  EXPECT_EQ(open, 3);
  EXPECT_EQ(locked, 2);

  // A table held by another thread is still counted, and released again afterwards.
  DXHold<RingGameBase> held(RingGameList->GetKeyObject("Paused"));
  ASSERT_TRUE(held);
  CountOpenRingGames(open, locked);
  EXPECT_EQ(open, 3);
  // The one access is this test's own hold; a higher number would mean the counter had kept one.
  EXPECT_EQ(held->GetAccessCount(), 1);
}

TEST_F(OpenGameCounts, TournamentsCountUnlessClosedOrClosing) {
  const TTrnyStatus statuses[] = {tsClosed,  tsClosing, tsRegistering, tsStarting, tsPaused,
                                  tsSync,    tsBreak,   tsPlaying,     tsResetting};
  int n = 0;
  for (TTrnyStatus s : statuses)
    for (const char* password : {"", "secret"}) {
      const std::string id = "Trny " + std::to_string(++n);
      auto* t = new TestTournament(id);
      t->Status = s;
      t->PasswordText = password;
      ASSERT_TRUE(TournamentList->AddKeyObject(id, t));
    }
  // Nine statuses with two passwords each make 18 games; without closed and closing, seven
  // statuses remain, once open and once locked.
  int open = -1, locked = -1;
  CountOpenTournaments(open, locked);
  EXPECT_EQ(open, 7);
  EXPECT_EQ(locked, 7);
}

TEST_F(OpenGameCounts, EmptyListsGiveZeros) {
  // Starting at 5 proves that the counters store zeros rather than leave or add to what the caller
  // passed.
  int open = 5, locked = 5;
  CountOpenRingGames(open, locked);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(locked, 0);
  open = locked = 5;
  CountOpenTournaments(open, locked);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(locked, 0);
}

TEST_F(OpenGameCounts, StatusCountsSeatsAndPlayingGamesOnlyWhileOnline) {
  struct Ring {
    const char* id;
    TRingStatus status;
    int players;
  };
  const Ring rings[] = {{"Closed", rsClosed, 0},      {"Closing now", rsCloseNow, 2}, {"Last hand", rsCloseHand, 3},
                        {"Paused", rsPaused, 4},      {"Running", rsRunning, 5},      {"Waiting", rsWaiting, 1}};
  for (const Ring& r : rings) {
    auto* table = new TestRingGame(r.id);
    table->Status = r.status;
    for (int i = 0; i < r.players; ++i) table->Seats[static_cast<size_t>(i)].Player = "P" + std::to_string(i);
    ASSERT_TRUE(RingGameList->AddKeyObject(r.id, table));
  }
  const TTrnyStatus statuses[] = {tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused,
                                  tsSync,   tsBreak,   tsPlaying,     tsResetting};
  int n = 0, remaining = 0;
  for (TTrnyStatus s : statuses) {
    const std::string id = "Trny " + std::to_string(++n);
    auto* t = new TestTournament(id);
    t->Status = s;
    for (int i = 0; i < n; ++i) t->Registered.push_back("R" + std::to_string(i));
    remaining += n;
    ASSERT_TRUE(TournamentList->AddKeyObject(id, t));
  }

  int seats = -1, ring = -1, trny = -1;
  GlobalVar->SetRunning(false);
  CountStatus(seats, ring, trny);
  EXPECT_EQ(seats, 0);
  EXPECT_EQ(ring, 0);
  EXPECT_EQ(trny, 0);

  GlobalVar->SetRunning(true);
  CountStatus(seats, ring, trny);
  GlobalVar->SetRunning(false);
  // Seats count whatever the status: the tables hold 0+2+3+4+5+1 = 15 and the tournaments
  // 1+2+...+9 = 45, so 60. Names such as P0 recur at several tables and count each time.
  EXPECT_EQ(seats, 15 + remaining);
  EXPECT_EQ(ring, 2);  // finishing its hand, and running
  EXPECT_EQ(trny, 4);  // starting, in sync, on a break, playing
}

}  // namespace
