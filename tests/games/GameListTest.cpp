#include <gtest/gtest.h>

#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "support/TestRingGame.h"

namespace {

// The sessions reach a table only through the list and the base: opened by key, read, given
// commands, released; a table removed while held lives until its last holder lets go.
TEST(GameList, TablesAreReachedThroughTheListAndTheBase) {
  auto* table = new TestRingGame("Table 1");
  table->Seats[2].Player = "alice";
  ASSERT_TRUE(RingGameList->AddKeyObject("Table 1", table));
  {
    DXHold<RingGameBase> game(RingGameList->GetKeyObject("table 1"));
    ASSERT_TRUE(game);
    EXPECT_EQ(game->GameID(), "Table 1");
    EXPECT_EQ(game->PlayerToSeat("ALICE"), 3);
    EXPECT_EQ(game->PlayerToSeat("bob"), 0);
    game->QueueAdd("Command=SitOut|Player=alice|Value=Yes");
    EXPECT_TRUE(RingGameList->RemoveKey("Table 1"));  // still held: marked, not freed
    EXPECT_EQ(RingGameList->GetKeyObject("Table 1"), nullptr);
    EXPECT_EQ(table->QueuedCommands().size(), 1u);
  }  // the last holder frees it (the sanitizer build would report a leak or a double free)
  EXPECT_EQ(RingGameList->Count(), 0);
}

}  // namespace
