// Mixed tables through whole hands at a real table: the rotation every MixedHands hands with its
// TableGame packets, dealer lines and cap banners, Mixed Choice with a chooser who picks and with
// one who lets the clock run out, and a table emptied after play starting again at the first game.
#include <gtest/gtest.h>

#include "settings/GameNames.h"
#include "tables/HandScript.h"

namespace {

std::vector<ScriptPlayer> Passive(int n) {
  std::vector<ScriptPlayer> players;
  for (int i = 1; i <= n; ++i) players.push_back({"m" + std::to_string(i), "100", false, "", RingBot::Style::Passive});
  return players;
}

void Stakes(HandTable& t, const char* type, const char* list, int hands) {
  t.SetGameType(type);
  t.SetMixedList(list);
  t.SetMixedHands(hands);
  t.SetSmallBet(TMoney::FromUnits(2));
  t.SetBigBet(TMoney::FromUnits(4));
  t.SetAnte(TMoney::FromUnits(1));
  t.SetBringIn(TMoney::FromUnits(1));
  t.SetCapLimit(TMoney::FromUnits(10));
}

std::vector<std::string> Games(const std::vector<HandSeen>& hands) {
  std::vector<std::string> out;
  for (const HandSeen& h : hands) out.push_back(h.Game);
  return out;
}
// "Game/Limit/Straddle" of each TableGame packet of the hand.
std::vector<std::string> TableGames(const HandSeen& h) {
  std::vector<std::string> out;
  for (const TPacket& p : h.TableOf("TableGame"))
    out.push_back(PacketText(p, "Game") + "/" + PacketText(p, "Limit") + "/" + PacketText(p, "Straddle"));
  return out;
}
std::vector<std::string> Caps(const HandSeen& h, const std::string& player) {
  std::vector<std::string> out;
  for (const TPacket& p : h.OwnOf(player, "TableCapBanner")) out.push_back(PacketText(p, "Cap"));
  return out;
}

// Two games, two hands each: Cap Limit Hold'em, then Limit Razz, then Cap Limit Hold'em again.
// The change is announced once per block (TableGame packet and dealer line); each hand counts
// "n of 2"; the cap banner runs in the cap game and is empty in the other.
TEST(RingMixed, ARotationOfTwoGamesPlaysEachForMixedHands) {
  MoneyWorld world;
  const std::vector<ScriptPlayer> players = Passive(3);
  for (const ScriptPlayer& p : players) world.AddAccount(p.Name, 1000);
  world.Start();
  const std::vector<HandSeen> hands = PlayScriptedHands(
      world, "Mix", players, {}, [](HandTable& t) { Stakes(t, "Mixed", "Cap Limit Hold'em, Limit Razz", 2); }, 5);
  ASSERT_EQ(hands.size(), 5u);
  EXPECT_EQ(Games(hands), (std::vector<std::string>{"Cap Limit Hold'em", "Cap Limit Hold'em", "Limit Razz",
                                                    "Limit Razz", "Cap Limit Hold'em"}));
  const std::vector<std::vector<std::string>> changes = {{}, {}, {"razz/fixed/No"}, {}, {"holdem/cap/No"}};
  const std::string cap = GameTypeText("Cap Limit Hold'em", 0), razz = GameTypeText("Limit Razz", 0);
  const std::string counts[] = {cap + ", 1 of 2", cap + ", 2 of 2", razz + ", 1 of 2", razz + ", 2 of 2", cap + ", 1 of 2"};
  for (size_t h = 0; h < hands.size(); ++h) {
    SCOPED_TRACE("hand " + std::to_string(h + 1));
    EXPECT_EQ(TableGames(hands[h]), changes[h]);
    EXPECT_EQ(hands[h].ChatHas("New mixed game: "), !changes[h].empty());
    EXPECT_TRUE(hands[h].ChatHas(counts[h]));
    if (h > 0) {
      EXPECT_EQ(hands[h].TableOf("TableBanners").empty(), changes[h].empty());
    }
    const std::vector<std::string> caps = Caps(hands[h], "m1");
    ASSERT_FALSE(caps.empty());
    if (hands[h].Game == "Cap Limit Hold'em") {
      EXPECT_EQ(caps.front(), "0/10") << "the hand starts with nothing in";
      bool grew = false;
      for (const std::string& c : caps) {
        EXPECT_EQ(c.substr(c.find('/')), "/10") << c;
        grew = grew || (c != "0/10");
      }
      EXPECT_TRUE(grew) << "the banner follows his bets";
    } else {
      for (const std::string& c : caps) EXPECT_EQ(c, "") << "no cap outside the cap game";
    }
  }
  EXPECT_TRUE(hands[2].ChatHas("New mixed game: " + razz));
  EXPECT_TRUE(hands[4].ChatHas("New mixed game: " + cap));
}

// Mixed Choice, a new choice every hand. The chooser is the next playing seat each time (seat 1
// first); he is marked and asked with the list and the next game preselected, and the question
// closes with an empty list. A chooser who picks gets his game; one who never answers gets the
// next game of the list when his time runs out.
TEST(RingMixed, MixedChoiceTakesTheChoosersPickOrTheNextGame) {
  const char* list = "No Limit Hold'em, Limit Razz, Pot Limit Omaha";
  const std::vector<std::string> names = {"No Limit Hold'em", "Limit Razz", "Pot Limit Omaha"};
  for (bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "choosing bots" : "silent choosers");
    MoneyWorld world;
    const std::vector<ScriptPlayer> players = Passive(3);
    for (const ScriptPlayer& p : players) world.AddAccount(p.Name, 1000);
    world.Start();
    std::map<std::string, std::vector<int>> picks;
    std::vector<RingBot*> bots;
    const std::vector<HandSeen> hands = PlayScriptedHands(
        world, "Choice", players, {}, [&](HandTable& t) { Stakes(t, "Mixed Choice", list, 1); }, 5,
        [&](HandTable&) {
          for (RingBot* b : bots) picks[b->Player()] = b->Choices();
        },
        [&](RingBot& b) {
          b.SetChooses(choose);
          bots.push_back(&b);
        });
    ASSERT_EQ(hands.size(), 5u);
    int index = 0;  // the game of the previous hand (the rotation's index starts at 0)
    for (size_t h = 0; h < hands.size(); ++h) {
      SCOPED_TRACE("hand " + std::to_string(h + 1));
      const int chooser = static_cast<int>(h % 3) + 1;
      const std::string name = "m" + std::to_string(chooser);
      const int next = h == 0 ? 0 : (index + 1) % 3;
      const std::vector<TPacket> asked = hands[h].OwnOf(name, "MixedChoice");
      ASSERT_EQ(asked.size(), 2u);
      EXPECT_EQ(asked[0].Value("Games"), "[\"" + GameTypeText(names[0], 0) + "\",\"" + GameTypeText(names[1], 0) +
                                             "\",\"" + GameTypeText(names[2], 0) + "\"]")
          << "the games in the player's language";
      EXPECT_EQ(PacketInt(asked[0], "Select"), next) << "the next game preselected";
      EXPECT_EQ(asked[1].Value("Games"), "[]");
      EXPECT_EQ(PacketInt(asked[1], "Select"), 0);
      for (const ScriptPlayer& other : players) {
        if (other.Name == name) continue;
        EXPECT_TRUE(hands[h].OwnOf(other.Name, "MixedChoice").empty()) << other.Name;
      }
      EXPECT_TRUE(hands[h].ChatHas("Waiting on player's choice (" + name + ")"));
      const std::vector<TPacket> special = hands[h].TableOf("SpecialSeat");
      ASSERT_FALSE(special.empty());
      EXPECT_EQ(PacketInt(special.front(), "Seat"), chooser);
      std::vector<int64_t> hot;
      for (const TPacket& p : hands[h].TableOf("HotSeat")) hot.push_back(PacketInt(p, "Seat"));
      ASSERT_GE(hot.size(), 2u);
      EXPECT_EQ(hot[0], chooser);
      EXPECT_EQ(hot[1], 0) << "the choice closes";
      int game = next;
      if (choose) {
        const std::vector<int>& mine = picks[name];
        const size_t turn = h / 3;
        ASSERT_GT(mine.size(), turn);
        game = mine[turn];
      }
      EXPECT_EQ(hands[h].Game, names[static_cast<size_t>(game)]);
      // Announced only when the game changes (the rotation begins at the first game).
      EXPECT_EQ(hands[h].ChatHas("New mixed game: "), game != index);
      EXPECT_EQ(hands[h].TableOf("TableGame").size(), game != index ? 1u : 0u);
      index = game;
    }
  }
}

// The chooser leaves while he is asked (and sends his pick as he goes): the wait ends, the pick of a
// player no longer seated is not taken, the next game of the list is played by those still seated,
// and the money of the one who left goes back to his account.
TEST(RingMixed, AChooserWhoLeavesGetsNoChoice) {
  MoneyWorld world;
  std::vector<ScriptPlayer> players = Passive(3);
  for (const ScriptPlayer& p : players) world.AddAccount(p.Name, 1000);
  players[0].OnPacket = [](HandTable& t, const TPacket& p) {
    if (PacketText(p, "Command") == "MixedChoice" && p.Value("Games") != "[]") {
      t.QueueAdd("Command=UnseatPlayer|Player=m1");
      t.QueueAdd("Command=MixedChoice|Player=m1|Choice=1");
    }
  };
  world.Start();
  const std::vector<HandSeen> hands = PlayScriptedHands(
      world, "Leave", players, {},
      [](HandTable& t) { Stakes(t, "Mixed Choice", "Limit Razz, No Limit Hold'em", 1); }, 1);
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_EQ(hands[0].Game, "Limit Razz") << "the first game, as nobody chose";
  EXPECT_EQ(hands[0].Chips.count("m1"), 0u);
  EXPECT_EQ(hands[0].Dealt, 2);
  EXPECT_EQ(world.Balance("m1"), TMoney::FromUnits(1000));
}

// Everybody leaves a mixed table after its first hand; when the next players sit down the rotation
// starts again: the first game, "1 of 1", and the TableGame packet of the first game.
TEST(RingMixed, AnEmptiedTableStartsAgainAtTheFirstGame) {
  MoneyWorld world;
  const std::vector<ScriptPlayer> players = Passive(2);
  for (const ScriptPlayer& p : players) world.AddAccount(p.Name, 1000);
  world.Start();
  int state = 0;  // table thread: 0 playing, 1 leaving, 2 back
  const std::vector<HandSeen> hands = PlayScriptedHands(
      world, "Empty", players, {}, [](HandTable& t) { Stakes(t, "Mixed", "Limit Hold'em, Limit Razz", 1); }, 2,
      [&](HandTable& t) {
        if (state == 0 && t.HandsCompleted.load() == 1) {
          for (const ScriptPlayer& p : players) t.QueueAdd("Command=UnseatPlayer|Player=" + p.Name);
          state = 1;
        } else if (state == 1) {
          bool empty = true;
          for (int i = 1; i <= 10; ++i) empty = empty && t.Seat[i].Status == ssEmpty;
          if (!empty) return;
          for (size_t i = 0; i < players.size(); ++i) SitScripted(t, players[i], static_cast<int>(i) + 1);
          state = 2;
        }
      });
  ASSERT_EQ(hands.size(), 2u);
  EXPECT_EQ(Games(hands), (std::vector<std::string>{"Limit Hold'em", "Limit Hold'em"}));
  EXPECT_TRUE(hands[1].ChatHas(GameTypeText("Limit Hold'em", 0) + ", 1 of 1"));
  EXPECT_EQ(TableGames(hands[1]), std::vector<std::string>{"holdem/fixed/No"}) << "the restart tells the table";
  EXPECT_FALSE(hands[1].ChatHas("New mixed game: "));
}

// The type changed between hands on a running table: the next hand plays as the new type says,
// mixed (its count in the dealer's chat) and then plain again.
TEST(RingMixed, ATypeChangedBetweenHandsTakesEffectAtTheNextHand) {
  MoneyWorld world;
  const std::vector<ScriptPlayer> players = Passive(2);
  for (const ScriptPlayer& p : players) world.AddAccount(p.Name, 1000);
  world.Start();
  const std::vector<HandSeen> hands = PlayScriptedHands(
      world, "Switch", players, {}, [](HandTable& t) { Stakes(t, "Limit Hold'em", "Limit Razz, Limit Hold'em", 1); },
      3, [](HandTable& t) {
        const int64_t done = t.HandsCompleted.load();
        if (done == 1 && t.GameType() != "Mixed") t.SetGameType("Mixed");
        if (done == 2 && t.GameType() == "Mixed") t.SetGameType("Limit Hold'em");
      });
  ASSERT_EQ(hands.size(), 3u);
  // (Each hand's game is read from its history: the change is made before the hand is captured.)
  const std::string holdem = GameTypeText("Limit Hold'em", 0), razz = GameTypeText("Limit Razz", 0);
  for (size_t i = 0; i < hands.size(); ++i)
    EXPECT_NE(hands[i].History.find(i == 1 ? razz : holdem), std::string::npos) << i << "\n" << hands[i].History;
  EXPECT_FALSE(hands[0].ChatHas(" of 1"));
  EXPECT_TRUE(hands[1].ChatHas(GameTypeText("Limit Razz", 0) + ", 1 of 1"));
  EXPECT_FALSE(hands[2].ChatHas(" of 1"));
}

}  // namespace
