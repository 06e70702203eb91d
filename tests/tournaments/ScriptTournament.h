#pragma once
// A running tournament whose tables play scripted hands: Script(table, hand) runs for each hand a
// table would play (a test busts players there, as a hand would), the no-shows are removed after
// it as the hand flow does, and after every hand the tables are checked: no table holds more
// players than its seats (its seating queue counted) and nobody sits at two tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/CapturedLog.h"
#include "tournaments/TourneyWorld.h"

class ScriptTournament;

// A table whose hands are the test's: Script(table, hand) runs for each hand it would play.
class ScriptTable : public TTourneyTable {
 public:
  ScriptTable(ScriptTournament& owner, int n);
  ~ScriptTable() override {
    StopThread();
    JoinThread(60000);
  }
  // The bust sequence of the hand, with the eliminator of each pot.
  void Busts(const std::array<std::string, 10>& eliminator) {
    BustSequence(eliminator);
    ClearLeftSeats();
    SetTablePacket();
  }
  // The first `count` seated players lose every chip and leave with their places.
  void Bust(int count) {
    for (int i = 1; i <= Seats() && count > 0; ++i)
      if (TTourneyPlayer* p = SeatPlayer(i)) {
        p->Chips = 0;
        --count;
      }
    BustSequence({});
    ClearLeftSeats();
    SetTablePacket();
  }
  // The table has been told to stop (its thread is to end after this hand).
  bool StopAsked() { return !KeepPlaying(); }
  ScriptTournament& Owner() { return owner_; }
  std::atomic<int> Hands{0};

 protected:
  void PlayDeal() override;

 private:
  ScriptTournament& owner_;
};

class ScriptTournament : public TTournament {
 public:
  using TTournament::TTournament;
  ~ScriptTournament() override {
    Release = true;
    Shutdown();
  }
  std::function<void(ScriptTable&, int)> Script;
  std::atomic<bool> Release{false};
  std::mutex lock;
  std::vector<std::string> Broken;  // invariant faults seen after hands

  // After a hand: every table within its seats (queue counted), nobody at two tables.
  void CheckTables() {
    std::lock_guard g(lock);
    std::set<std::string> seen;
    for (int n = 1; n <= GetTableCount(); ++n) {
      TTourneyTable* t = Table(n);
      if (!t) continue;
      if (t->Players(false) > t->Seats())
        Broken.push_back("table " + std::to_string(n) + " holds " + std::to_string(t->Players(false)));
      for (int s = 1; s <= t->Seats(); ++s)
        if (TTourneyPlayer* p = t->SeatPlayer(s))
          if (!seen.insert(p->Player()).second) Broken.push_back(p->Player() + " sits twice");
    }
  }

 protected:
  std::unique_ptr<TTourneyTable> MakeTable(int n) override { return std::make_unique<ScriptTable>(*this, n); }
};

inline ScriptTable::ScriptTable(ScriptTournament& owner, int n) : TTourneyTable(owner, n), owner_(owner) {}

inline void ScriptTable::PlayDeal() {
  const int hand = ++Hands;
  if (owner_.Script) owner_.Script(*this, hand);
  // After the hand: the no-shows, as the hand flow removes them.
  if (owner_.EjectNoShows()) {
    std::vector<TTourneyPlayer*> removed;
    owner_.ProcessNoShows(*this, removed, [this] { return WaitStored(); });
  }
  owner_.CheckTables();
  WaitCommandReal(1);
}

// A test's running tournament of scripted tables.
class ScriptedRun : public ::testing::Test {
 protected:
  ScriptedRun() { SetClockSpeed(1000); }
  ~ScriptedRun() override { SetClockSpeed(1); }

  // T: ScriptTournament or a test's own kind of it.
  template <class T = ScriptTournament>
  T* Start(int players, int seats, std::function<void(ScriptTable&, int)> script,
           std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"Seats", std::to_string(seats)}, {"MaxEntrants", std::to_string(players)}, {"StartFull", "Yes"}};
    for (auto& kv : more) settings.push_back(kv);
    std::vector<std::string> records;
    for (int i = 1; i <= players; ++i) {
      w.AddAccount("p" + std::to_string(i), balance);
      if (stored) {
        DXHold<TAccountData> a(AccountList->GetKeyObject("p" + std::to_string(i)));
        a->SaveAccount();
      }
      records.push_back("Command=Register|Player=p" + std::to_string(i) + "|Notify=No");
    }
    total = TourneyWorld::Total();
    T* t = w.Online<T>("Cup", settings);
    t->Script = std::move(script);
    TourneyWorld::Run(t, records);
    return t;
  }
  // The players at each table, seated or queued, in table order.
  static std::vector<int> Counts(ScriptTournament* t) {
    std::vector<int> counts;
    for (int n = 1; n <= t->GetTableCount(); ++n) counts.push_back(t->Table(n) ? t->Table(n)->Players(false) : 0);
    return counts;
  }
  static void Settled(ScriptTournament* t, const std::vector<int>& expected) {
    TourneyWorld::WaitFor([&] { return Counts(t) == expected; });
    EXPECT_EQ(Counts(t), expected) << "players at each table";
    EXPECT_TRUE(t->Broken.empty()) << t->Broken.front();
  }

  CapturedLog log;
  TourneyWorld w;
  TMoney total;
  int64_t balance = 100;  // each entrant's account at the start
  bool stored = false;    // the accounts saved to a loaded Accounts.db
};
