// The tournament table: the cash table's engine on tournament terms, its id and thread, the seating
// queue and the seat questions, the holds before a hand, and a thread that fails.
#include "tables/TTourneyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Clock.h"
#include "crashreport/ThreadNames.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"

namespace {

// The tournament as a table sees it, from fields the test sets.
class FakeHost : public TourneyHost {
 public:
  std::string GameID() override { return Id; }
  TTrnyStatus GameStatus() override { return Status.load(); }
  void SetGameStatus(TTrnyStatus v) override { Status.store(v); }
  bool ChangeGameStatus(std::initializer_list<TTrnyStatus> from, TTrnyStatus to) override {
    TTrnyStatus s = Status.load();
    if (std::find(from.begin(), from.end(), s) == from.end()) return false;
    return Status.compare_exchange_strong(s, to);
  }
  bool PauseAfterHand() override { return Pause.load(); }
  bool Shootout() override { return false; }
  int PlayersRemaining() override { return Remaining; }
  int Level() override { return Lv; }
  int TourneyNumber() override { return 7; }
  int SeatsPerTable() override { return Seats; }
  std::string GraphicID() override { return "Table00000000"; }
  std::string CurrentGame() override { return Game; }
  void GetCurrentBlinds(int& lv, int& sb, int& bb, int& ante, int& bi, std::string& cg) override {
    lv = Lv;
    sb = SB;
    bb = BB;
    ante = Ante;
    bi = 0;
    cg = Game;
  }
  void GetNextBlinds(int& sb, int& bb, int& ante) override { sb = bb = ante = 0; }
  int TourneyLevelTimer() override { return 300; }
  int AlreadyPlayed(const std::string&) override { return 0; }
  std::string ShortMix() override { return ""; }
  std::string TableColorOn() override { return ""; }
  std::string TableColorOff() override { return ""; }
  bool IsSitnGo() override { return false; }
  bool PrimaryCurrency() override { return true; }
  bool CanResign() override { return false; }
  TMoney RebuyCost() override { return TMoney(); }
  TMoney RebuyFee() override { return TMoney(); }
  int TurnClock() override { return 30; }
  int TurnWarning() override { return 0; }
  int BankClock() override { return 60; }
  int DisconBank() override { return 0; }
  void BalanceTables(TTourneyTable&, std::vector<TTourneyPlayer*>&) override { ++Balanced; }
  void NextRound(TTourneyTable&, TTourneyPlayer*) override {}
  void UnseatPlayers(std::vector<TTourneyPlayer*>&) override {}
  void ProcessNoShows(TTourneyTable&, std::vector<TTourneyPlayer*>&) override {}
  bool EjectNoShows() override { return false; }
  bool StopByChop() override { return false; }
  void UpdateChips(const std::vector<TTourneyPlayer*>&) override {}
  TMoney Bounty() override { return TMoney(); }
  bool PKOBounty() override { return false; }
  TMoney MinPrize() override { return TMoney::FromUnits(1); }
  TMoney BuyIn() override { return TMoney::FromUnits(10); }
  TMoney EntryFee() override { return TMoney::FromUnits(1); }
  bool CanReenter(const std::string&) override { return false; }
  void BountyKept(TMoney) override {}
  int MaxRebuys() override { return 0; }
  bool RebuyPeriod() override { return false; }
  int RebuyThreshold() override { return 0; }
  int StartingChips() override { return 1500; }
  int AddOnChips() override { return 0; }
  bool AddRebuy() override { return false; }
  bool AddAddOn() override { return false; }
  void SaveCrashRunList() override {}
  std::unique_lock<std::mutex> HoldCrashRunList() override { return std::unique_lock<std::mutex>(crashList_); }
  std::function<void(bool)> StakePurchase(const std::string&, TMoney, TMoney) override { return [](bool) {}; }
  void SaveCrashRunListHeld() override {}
  std::mutex crashList_;
  void TableFailed(TTourneyTable& table, const std::string& message) override {
    std::lock_guard g(lock);
    Failures.push_back(table.GetTableID() + ": " + message);
  }

  std::string Id = "Sunday", Game = "No Limit Hold'em";
  std::atomic<TTrnyStatus> Status{tsPlaying};
  std::atomic<bool> Pause{false};
  std::atomic<int> Balanced{0};
  int Remaining = 10, Lv = 1, SB = 100, BB = 200, Ante = 25, Seats = 9;
  std::mutex lock;
  std::vector<std::string> Failures;
};

// A table whose hand is the test's.
class ScriptedTable : public TTourneyTable {
 public:
  using TTourneyTable::TTourneyTable;
  std::function<void(ScriptedTable&)> Hand;
  std::atomic<int> Hands{0};
  std::string Name;

 protected:
  void PlayDeal() override {
    {
      std::lock_guard g(nameLock_);
      Name = ::ThreadName(CurrentThreadId());
    }
    ++Hands;
    if (Hand) Hand(*this);
    WaitCommandReal(1);
  }

 public:
  std::string ThreadNameSeen() {
    std::lock_guard g(nameLock_);
    return Name;
  }

 private:
  std::mutex nameLock_;
};

void WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the table did not get there";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Players {
  std::vector<std::unique_ptr<TTourneyPlayer>> list;
  TTourneyPlayer* Add(const std::string& name, int chips = 1000) {
    list.push_back(std::make_unique<TTourneyPlayer>(name, 0));
    list.back()->Chips = chips;
    return list.back().get();
  }
};

TEST(TourneyTable, IsTheCashEngineOnTournamentTermsWithTheTournamentsIdAndGameFlags) {
  FakeHost host;
  host.Game = "Pot Limit Courchevel";
  TTourneyTable table(host, 3);
  EXPECT_EQ(table.GetTableID(), "Sunday - Table 3");
  EXPECT_EQ(table.GameID(), "Sunday - Table 3");
  EXPECT_EQ(table.Kind(), "T");
  EXPECT_FALSE(table.Terms().Rake);
  EXPECT_FALSE(table.Terms().Straddle);
  EXPECT_TRUE(table.Terms().DealSittingOut);
  EXPECT_FALSE(table.StraddleOk()) << "no straddle even where the game allows one";
  EXPECT_EQ(table.SmallestChip(), TMoney::FromUnits(1)) << "whole chips";
  EXPECT_EQ(table.Seats(), 9);
  EXPECT_EQ(table.ShortType(), "omaha5");
  EXPECT_EQ(table.ShortLimit(), "pot");
  table.NewGameType("Limit Omaha-5 Hi-Lo");
  EXPECT_EQ(table.ShortLimit(), "fixed");
  table.NewGameType("Badugi");
  EXPECT_EQ(table.ShortType(), "error");
  EXPECT_EQ(table.ShortLimit(), "");
  EXPECT_TRUE(table.HasClosed()) << "no thread yet";
  // The level's time is the tournament's only while the table plays that level.
  EXPECT_EQ(table.LevelTimeLeft(), 0);
}

TEST(TourneyTable, TheSeatingQueueSeatsFromTheFirstToActAndAFullTableKeepsThePlayerQueued) {
  CapturedLog log;
  FakeHost host;
  host.Seats = 10;
  TTourneyTable table(host, 2);
  Players p;
  for (int seat : {2, 5, 8}) table.AssignSeat(seat, p.Add("s" + std::to_string(seat)));
  table.UTGPos = 6;
  std::vector<TTourneyPlayer*> list;
  table.GetPlayerList(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Player(), "s8");
  EXPECT_EQ(list[1]->Player(), "s2");
  EXPECT_EQ(list[2]->Player(), "s5");

  TTourneyPlayer* mover = p.Add("mover");
  mover->TableLast = 4;
  mover->TableNum = 2;
  table.AddNewPlayer(mover);
  EXPECT_TRUE(table.HasQueuedPlayers());
  EXPECT_EQ(table.Players(false), 4) << "the queue counts";
  EXPECT_EQ(table.Players(true), 3);
  EXPECT_EQ(table.GetPlayerCount(), 3);
  EXPECT_FALSE(table.IsSeated("MOVER")) << "a queued player is not seated";
  ASSERT_TRUE(table.SeatQueuedPlayer());
  EXPECT_EQ(mover->SeatNum, 6) << "the first empty seat at or after UTGPos";
  EXPECT_TRUE(mover->Moved);
  EXPECT_TRUE(table.IsSeated("MOVER"));
  EXPECT_FALSE(table.SeatQueuedPlayer()) << "nothing queued";

  // Fill the table, then hand it one more: he stays queued, one error line, no endless search.
  for (int seat : {1, 3, 4, 7, 9, 10}) table.AssignSeat(seat, p.Add("f" + std::to_string(seat)));
  table.AddNewPlayer(p.Add("extra"));
  EXPECT_FALSE(table.SeatQueuedPlayer());
  EXPECT_FALSE(table.SeatQueuedPlayer());
  EXPECT_TRUE(table.HasQueuedPlayers());
  EXPECT_EQ(log.Errors(), std::vector<std::string>{
                              "Tournament table Sunday - Table 2: no free seat for extra, who stays in its seating queue"});
  table.ClearSeat(3);
  EXPECT_TRUE(table.SeatEmpty(3));
  EXPECT_TRUE(table.SeatQueuedPlayer());
  EXPECT_EQ(p.list.back()->SeatNum, 3);

  // The no-show list seats the queue first, then lists the no-shows in seat order.
  TTourneyPlayer* late = p.Add("late");
  late->NoShow = true;
  table.ClearSeat(1);
  table.AddNewPlayer(late);
  list.clear();
  table.GetNoShowList(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], late);
  EXPECT_EQ(late->SeatNum, 1);
}

TEST(TourneyTable, ItsThreadHoldsForTheTournamentAndIsJoinedWhenStopped) {
  SetClockSpeed(1000);
  FakeHost host;
  host.Status = tsStarting;
  ScriptedTable table(host, 3);
  Players p;
  table.AssignSeat(1, p.Add("ann"));
  table.AssignSeat(2, p.Add("bob"));
  ASSERT_TRUE(table.StartThread());
  EXPECT_FALSE(table.StartThread()) << "one thread at a time";
  // The countdown holds the table: no hand.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(table.Hands.load(), 0);
  host.Status = tsPlaying;
  table.WakeCommandEvent();
  WaitFor([&] { return table.Hands.load() > 0; });
  EXPECT_EQ(table.ThreadNameSeen(), "DX_TrnyTable (Sunday - Table 3)");
  EXPECT_EQ(table.Level, 1) << "the level's stakes were taken before the hand";
  EXPECT_EQ(table.SmallBlind(), TMoney::FromUnits(100));
  EXPECT_EQ(table.Ante(), TMoney::FromUnits(25));
  EXPECT_EQ(table.LevelTimeLeft(), 300);
  EXPECT_GT(host.Balanced.load(), 0) << "balancing is asked before every hand";

  // A break: the table finishes its hand and holds with OnBreak set until the status moves on.
  host.Status = tsBreak;
  table.WakeCommandEvent();
  WaitFor([&] { return table.OnBreak(); });
  const int hands = table.Hands.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(table.Hands.load(), hands) << "no hand during the break";
  host.Status = tsPlaying;
  table.WakeCommandEvent();
  WaitFor([&] { return !table.OnBreak() && table.Hands.load() > hands; });

  // Pause after the hand: OnPause while the flag stays.
  host.Pause = true;
  WaitFor([&] { return table.OnPause(); });
  host.Pause = false;
  WaitFor([&] { return !table.OnPause(); });

  table.StopThread();
  EXPECT_TRUE(table.JoinThread(10000));
  EXPECT_TRUE(table.HasClosed());
  EXPECT_EQ(table.Players(false), 0) << "a closed table is reset; its players live on in the tournament";
  EXPECT_EQ(p.list[0]->Chips, 1000);
  SetClockSpeed(1);
}

TEST(TourneyTable, AThreadThatThrowsIsReportedClosedAndHandedBackToTheTournament) {
  SetClockSpeed(1000);
  CapturedLog log;
  CallbackManager->Clear();
  for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackTourneyError}) v->SetsValue("Yes");
  SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
  FakeHost host;
  ScriptedTable table(host, 1);
  table.Hand = [](ScriptedTable&) { throw std::runtime_error("the deck caught fire"); };
  Players p;
  table.AssignSeat(1, p.Add("ann"));
  table.AssignSeat(2, p.Add("bob"));
  ASSERT_TRUE(table.StartThread());
  WaitFor([&] { return table.HasClosed(); });
  EXPECT_TRUE(table.JoinThread(10000));
  EXPECT_TRUE(table.Failed());
  const std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Tournament table error for Sunday - Table 1: the deck caught fire");
  EXPECT_EQ(errors[1].rfind("Tournament table stack trace 7.33: ", 0), 0u) << errors[1];
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(record.substr(0, record.find("\rTime=")),
            "Event=TourneyError\rName=Sunday\rTable=1\rError=the deck caught fire");
  EXPECT_EQ(host.Failures, std::vector<std::string>{"Sunday - Table 1: the deck caught fire"});
  // The same table plays again in a later run.
  table.Hand = nullptr;
  table.AssignSeat(1, p.list[0].get());
  table.AssignSeat(2, p.list[1].get());
  ASSERT_TRUE(table.StartThread());
  WaitFor([&] { return table.Hands.load() > 1; });
  table.StopThread();
  EXPECT_TRUE(table.JoinThread(10000));
  for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackTourneyError, SysVars::CallbackURL}) v->SetDefault();
  CallbackManager->Clear();
  SetClockSpeed(1);
}

}  // namespace
