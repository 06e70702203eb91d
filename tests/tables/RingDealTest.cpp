// The order of the deal at a flop game's table: one card a round to each seat in the hand, the
// first to the seat left of the button and the last to the button, read back from the hands'
// summaries (every seat shows down) as the button moves round the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/HandScript.h"

namespace {

// "2c" ... "As" of card codes 1 .. 52.
std::string Face(int card) {
  static const char kRanks[] = "23456789TJQKA";
  static const char kSuits[] = "cdhs";
  return std::string(1, kRanks[(card - 1) / 4]) + kSuits[(card - 1) % 4];
}

// The cards of the summary line "Seat N: name (...) [c1 c2 ...] ..."; empty when it has none.
std::string SummaryCards(const std::vector<std::string>& lines, int seat) {
  const std::string start = "Seat " + std::to_string(seat) + ": ";
  bool summary = false;
  for (const std::string& line : lines) {
    if (line == "** Summary **") summary = true;
    if (!summary || line.rfind(start, 0) != 0) continue;
    const size_t open = line.find('['), close = line.find(']', open);
    if (open != std::string::npos && close != std::string::npos) return line.substr(open + 1, close - open - 1);
  }
  return {};
}

TEST(RingDeal, TheFirstCardGoesToTheSeatLeftOfTheButton) {
  struct Game {
    const char* name;
    int rounds;
  };
  for (const Game& game : {Game{"No Limit Hold'em", 2}, Game{"Pot Limit Omaha", 4}, Game{"Pot Limit Courchevel", 5}}) {
    SCOPED_TRACE(game.name);
    MoneyWorld world;
    std::vector<ScriptPlayer> players;
    for (const char* name : {"ann", "bob", "cy", "dee"}) {
      ScriptPlayer p;
      p.Name = name;
      p.RunTwice = false;
      players.push_back(p);
      world.AddAccount(name, 1000);
    }
    world.Start();
    std::vector<int> top;
    for (int c = 1; c <= 52; ++c) top.push_back(c);
    const std::vector<HandSeen> hands = PlayScriptedHands(
        world, std::string("Deal ") + game.name, players, top, [&](HandTable& t) { t.SetGameType(game.name); }, 4);
    ASSERT_EQ(hands.size(), 4u);
    std::vector<int> buttons;
    for (size_t h = 0; h < hands.size(); ++h) {
      SCOPED_TRACE("hand " + std::to_string(h + 1));
      const std::vector<std::string> lines = hands[h].HistoryLines();
      int button = 0;
      for (int s = 1; s <= 4; ++s)
        for (const std::string& line : lines)
          if (line == players[static_cast<size_t>(s - 1)].Name + " has the dealer button") button = s;
      ASSERT_NE(button, 0);
      buttons.push_back(button);
      // The seat j places left of the button gets the cards j + 1, j + 1 + 4, ... (4 seats dealt in).
      for (int j = 0; j < 4; ++j) {
        const int seat = (button + j) % 4 + 1;
        std::string cards;
        for (int round = 0; round < game.rounds; ++round) cards += (round ? " " : "") + Face(1 + j + 4 * round);
        EXPECT_EQ(SummaryCards(lines, seat), cards) << "seat " << seat << ", button " << button;
      }
    }
    EXPECT_NE(buttons.front(), buttons.back()) << "the button moved";
  }
}

}  // namespace
