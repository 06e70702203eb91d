// Real hands of every family at a cash table played by bots, sampled: a few hundred hands each
// under the sanitizers (the long runs are in RingHands.release.cpp). Money is checked after every
// hand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>

#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"
#include "support/TempDir.h"
#include "tables/BotHands.h"
#include "tables/HistoryLines.h"

namespace {

TEST(RingHands, EveryFamilyPlaysBotHandsAndConservesMoney) {
  int twice = 0;
  for (const BotGame& game : BotGames()) {
    const BotHandsResult r = PlayBotHands(game, 100, 42);
    EXPECT_GE(r.hands, 100) << game.Game;
    EXPECT_GT(r.rake, TMoney()) << game.Game << ": raked hands";
    if (game.Mixed) {
      EXPECT_GE(r.games.size(), 2u) << game.Game << ": the games rotate";
    }
    twice += r.twice;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(twice, 0) << "some all-in hands were run twice";
}

TEST(RingHands, EightStudPlayersToSeventhStreetShareTheLastCard) {
  // Passive bots call everything: eight players reach seventh street, where the deck holds fewer
  // cards than players, so one community card is dealt; nothing runs out of cards.
  const BotHandsResult r = PlayBotHands({"Limit Stud", 8}, 60, 7, true);
  EXPECT_GE(r.hands, 60);
}

TEST(RingHands, ClosesAtRandomPointsOfRandomHandsReturnEveryStake) {
  // Each close pays every seat its stake as the hand began (or its chips between hands); the
  // checks of PlayBotHands then find accounts + house unchanged, the ring balance back at zero
  // and no crash line left.
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) {
    const BotGame& game = BotGames()[static_cast<size_t>(i) % BotGames().size()];
    PlayBotHands(game, static_cast<int64_t>(rng() % 3), 500 + static_cast<uint64_t>(i), false,
                 1 + static_cast<int>(rng() % 3000));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(RingHands, ATableClosedInAHandEndsThatHandsRecordInTheHistoryFile) {
  // Every "Hand #" record of the day file is ended by its empty line before the next record or the
  // file's end; a hand the close cut short says so in its last line.
  std::mt19937 rng(5);
  int cut = 0;
  for (int i = 0; i < 24 && cut < 3; ++i) {
    const BotGame& game = BotGames()[static_cast<size_t>(i) % BotGames().size()];
    BotHandsHooks hooks;
    hooks.Begin = [] { SysVars::HistorySave->SetsValue("Yes"); };
    hooks.End = [&] {
      const std::string folder = GlobalVar->DataFolder() + "HandHistory/";
      // A close before the first hand's line leaves no history folder: nothing to check then.
      std::error_code none;
      for (const auto& entry : std::filesystem::directory_iterator(folder, none)) {
        const std::string name = entry.path().filename().string();
        const std::vector<std::string> lines = SplitHistoryLines(ReadFileBytes(entry.path().string()));
        bool open = false;
        std::string last;
        for (size_t n = 0; n < lines.size(); ++n) {
          const std::string& line = lines[n];
          if (line.rfind("Hand #", 0) == 0 || line.rfind("\xEF\xBB\xBFHand #", 0) == 0) {
            EXPECT_FALSE(open) << game.Game << ": " << name << " line " << n << ": a record before it is unfinished";
            open = true;
          } else if (line.empty() && open) {
            open = false;
            if (last == LangVars::DealerHandCancelled->Value(0)) ++cut;
          }
          last = line;
        }
        EXPECT_FALSE(open) << game.Game << ": " << name << ": the last record is unfinished";
      }
      SysVars::HistorySave->SetDefault();
    };
    PlayBotHands(game, static_cast<int64_t>(rng() % 3), 900 + static_cast<uint64_t>(i), false,
                 1 + static_cast<int>(rng() % 2000), hooks);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(cut, 0) << "some closes landed in a hand";
}

// A pause asked for after the hand must not undo a close asked for at the same moment: the next
// pass finds the table closing and leaves it closing (before, it paused the table and its thread
// waited for a resume that a closing table never gets).
class PassTable : public TRingGame {
 public:
  using TRingGame::TRingGame;
  using TRingGame::PlayHand;
};

TEST(RingHandFlow, APauseAfterTheHandDoesNotUndoAClose) {
  MoneyWorld world;
  for (TRingStatus closing : {rsCloseNow, rsCloseHand}) {
    PassTable t("Pause", "");
    t.SetGameStatus(closing);
    t.SetPauseAfter(true);
    // The pass runs on its own thread so that a table wrongly paused cannot hang the test.
    auto pass = std::async(std::launch::async, [&] { t.PlayHand(); });
    if (pass.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the pass waits in a pause";
      t.StopGameNow("test");
    }
    pass.get();
    EXPECT_EQ(t.GameStatus(), closing);
    EXPECT_FALSE(t.PauseAfter());
    t.SetGameStatus(rsClosed);
  }
}

}  // namespace
