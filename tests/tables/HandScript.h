#pragma once
// One hand played at a real table from a known deck, and what everybody saw of it: bots sit down
// through the table's commands, the table deals the cards the test put on top of its deck, and
// after the first hand (on the table's thread) the test takes the watcher's packets, each bot's own
// packets, the hand's history text and the stacks, then pauses the table so no second hand starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Json.h"
#include "support/CardFixtures.h"
#include "tables/HandTable.h"

// A table whose shuffle puts the given cards on top of the deck, the rest following in order.
class DeckTable : public HandTable {
 public:
  using HandTable::HandTable;
  std::vector<int> Top;  // set before the table starts

 protected:
  int64_t ShuffleHand() override {
    const int64_t serial = HandTable::ShuffleHand();
    if (!Top.empty()) PutOnTop(Deck, Top);
    return serial;
  }
};

struct ScriptPlayer {
  std::string Name;
  std::string BuyIn = "100";
  bool RunTwice = true;     // his run-it-twice box
  std::string Twice;        // his answer to the question (RingBot::SetTwiceAnswer)
  RingBot::Style Style = RingBot::Style::AllIn;
  int PassiveTurns = 0;     // his first turns are played passively (calls and checks)
  // Called with each of his own packets on the table's thread, before his bot answers it.
  std::function<void(HandTable&, const TPacket&)> OnPacket = {};
};

// Seats the player through the table's commands, as a client would.
inline void SitScripted(TRingGame& t, const ScriptPlayer& p, int seat) {
  t.QueueAdd("Command=SeatRequest|Player=" + p.Name + "|Seat=" + std::to_string(seat) + "|IP=10.0.0." +
             std::to_string(seat));
  t.QueueAdd("Command=SeatPlayer|Player=" + p.Name + "|BuyIn=" + p.BuyIn + "|AutoRebuy=No|Lang=0");
  t.QueueAdd("Command=RunItTwice|Player=" + p.Name + "|Checked=" + (p.RunTwice ? "Yes" : "No"));
}

struct HandSeen {
  std::vector<TPacket> Table;                           // the watcher's packets, in order
  std::map<std::string, std::vector<TPacket>> Own;      // each bot's own packets, in order
  std::string History;                                  // the hand's history text
  std::map<std::string, TMoney> Chips;                  // stacks after the hand
  int Dealt = 0;
  std::string Game;                                     // the game the hand was played in

  std::vector<TPacket> Of(const std::vector<TPacket>& list, const std::string& command) const {
    std::vector<TPacket> out;
    for (const TPacket& p : list)
      if (PacketText(p, "Command") == command) out.push_back(p);
    return out;
  }
  std::vector<TPacket> TableOf(const std::string& command) const { return Of(Table, command); }
  std::vector<TPacket> OwnOf(const std::string& player, const std::string& command) const {
    auto it = Own.find(player);
    return it == Own.end() ? std::vector<TPacket>() : Of(it->second, command);
  }
  // The dealer and system lines the watcher saw (slot 0).
  bool ChatHas(const std::string& text) const {
    for (const TPacket& p : TableOf("Chat"))
      if (p.Value("Text").find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> HistoryLines() const { return SplitText(History, "\r\n"); }
};

// Plays hands at a new table (setUp sets it up; the players sit in seats 1, 2, ... and the first
// hand starts once all are seated) and returns what was seen of each of the first `hands` hands;
// the table is then paused, closed and out of the list. onPass runs on the table's thread after
// every pass (hand or not), before the hand is taken. `world` must be started by the caller after
// its accounts exist; each hand must keep its money, which is checked after it.
inline std::vector<HandSeen> PlayScriptedHands(MoneyWorld& world, const std::string& id,
                                               const std::vector<ScriptPlayer>& players, const std::vector<int>& top,
                                               const std::function<void(HandTable&)>& setUp, int hands = 1,
                                               const std::function<void(HandTable&)>& onPass = {},
                                               const std::function<void(RingBot&)>& botSetUp = {}) {
  std::vector<HandSeen> all(1);
  world.FastClock(1e6);
  auto* t = new DeckTable(id, "");
  t->SetPrimaryCurrency(true);
  t->SetAllowDupeIPs(true);
  t->Top = top;
  t->SetSeats(static_cast<int>(players.size()));
  t->SetStartMin(static_cast<int>(players.size()));
  t->SetSmallestChip(TMoney::FromUnits(1));
  t->SetSmallBlind(TMoney::FromUnits(1));
  t->SetBigBlind(TMoney::FromUnits(2));
  t->SetBuyInMin(TMoney::FromUnits(10));
  t->SetBuyInMax(TMoney::FromUnits(200));
  t->SetBuyInDef(TMoney::FromUnits(100));
  t->SetTurnClock(30);
  if (setUp) setUp(*t);
  RingGameList->AddKeyObject(id, t);
  struct Closer {
    DeckTable* t;
    std::string id;
    ~Closer() {
      t->Close();
      RingGameList->RemoveKey(id);
    }
  } closer{t, id};
  static std::atomic<int> watchers{0};
  TPlayerSession* watcher = world.AddSession("watcher" + std::to_string(++watchers), "10.9.9.9");
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  bool done = false;  // table thread
  for (size_t i = 0; i < players.size(); ++i) {
    bots.push_back(std::make_unique<RingBot>(*t, players[i].Name, 100 + i, players[i].Style));
    RingBot* bot = bots.back().get();
    bot->SetTwiceAnswer(players[i].Twice);
    if (botSetUp) botSetUp(*bot);
    bot->OnPacket = [&all, &done, t, bot, name = players[i].Name, style = players[i].Style,
                     passive = players[i].PassiveTurns, hook = players[i].OnPacket](const TPacket& p) mutable {
      if (done) return;
      all.back().Own[name].push_back(ParseJsonObject(p.Json()));  // values read as the client reads them
      if (hook) hook(*t, p);
      if (PacketText(p, "Command") == "Buttons" && PacketText(p, "Button1") == "Fold")
        bot->SetStyle(passive-- > 0 ? RingBot::Style::Passive : style);
    };
  }
  std::atomic<bool> captured{false};
  t->SetAfterPass([&](HandTable& s) {
    if (done) return;
    if (onPass) onPass(s);
    if (s.HandsCompleted.load() < static_cast<int64_t>(all.size())) return;
    HandSeen& seen = all.back();
    for (const std::string& p : MoneyWorld::Drain(watcher)) seen.Table.push_back(ParseJsonObject(p));
    seen.History = s.HandHistoryText();
    seen.Dealt = s.Dealt;
    seen.Game = s.CurrentGame();
    for (int i = 1; i <= 10; ++i)
      if (!s.Seat[i].Player.empty()) seen.Chips[s.Seat[i].Player] = s.Seat[i].Chips;
    const std::string where = "after hand " + std::to_string(all.size());
    EXPECT_EQ(world.Total(), world.StartTotal()) << "accounts and house " << where;
    TMoney chips;
    for (const auto& [name, c] : seen.Chips) chips += c;
    EXPECT_EQ(world.RingChange(), chips) << "the ring balance holds the chips at the table " << where;
    EXPECT_EQ(MoneyWorld::CrashLines(s), MoneyWorld::ChipsOf(s)) << where;
    if (static_cast<int>(all.size()) < hands) {
      all.emplace_back();
      return;
    }
    done = true;
    s.SetPauseAfter(true);
    captured.store(true);
  });
  t->StartGame("test");
  watcher->OpenTable(id, "R");
  for (size_t i = 0; i < players.size(); ++i) SitScripted(*t, players[i], static_cast<int>(i) + 1);
  EXPECT_TRUE(HandTable::WaitUntil([&] { return captured.load(); }, 300)) << "the hands were played";
  t->Close();
  bots.clear();
  RingBot::Uninstall();
  world.Check(*t, id + " closed");
  return all;
}

inline HandSeen PlayScriptedHand(MoneyWorld& world, const std::string& id, const std::vector<ScriptPlayer>& players,
                                 const std::vector<int>& top, const std::function<void(HandTable&)>& setUp) {
  return PlayScriptedHands(world, id, players, top, setUp, 1).front();
}

// A packet's member as a number (0 when missing).
inline int64_t PacketInt(const TPacket& p, std::string_view name) { return TextToInt64(PacketText(p, name), 0); }
