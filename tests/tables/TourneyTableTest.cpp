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
#include "base/Json.h"
#include "base/TextHelpers.h"
#include "log/TCallbackManager.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVars.h"
#include "settings/LangVar.h"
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
  // The status is read once, looked up in the from list and then swapped by compare-exchange. If
  // another thread moves it between the read and the swap, the swap fails and the answer is false,
  // so the newer status is not overwritten.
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
  // Hands out the test's fields as they stand; bi is fixed at 0. The table test expects these
  // numbers as whole chips, so SB = 100 comes back from SmallBlind() as 100 units.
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
  // Moves nobody and only counts the call. The counter is atomic because the table's thread raises
  // it while the test reads it.
  void BalanceTables(TTourneyTable&, std::vector<TTourneyPlayer*>&) override { ++Balanced; }
  void NextRound(TTourneyTable&, TTourneyPlayer*) override {}
  // Takes no one out of a seat, but still runs the wait it was given and passes that answer on, so
  // the table's own waiting code is exercised.
  bool UnseatPlayers(std::vector<TTourneyPlayer*>&, const std::function<bool()>& waitStored) override {
    return waitStored();
  }
  bool ProcessNoShows(TTourneyTable&, std::vector<TTourneyPlayer*>&, const std::function<bool()>&) override {
    return true;
  }
  bool EjectNoShows() override { return false; }
  bool StopByChop() override { return false; }
  void UpdateChips(const std::vector<TTourneyPlayer*>&) override {}
  void PurchaseMade(TTourneyPlayer&) override {}
  TMoney Bounty() override { return TMoney(); }
  bool PKOBounty() override { return false; }
  TMoney MinPrize() override { return TMoney::FromUnits(1); }
  TMoney BuyIn() override { return TMoney::FromUnits(10); }
  TMoney EntryFee() override { return TMoney::FromUnits(1); }
  bool CanReenter(const std::string&) override { return false; }
  void BountyKept(TMoney) override {}
  // Runs the change at once on the calling thread and takes no lock of its own.
  void UnderLock(const std::function<void()>& Change) override { Change(); }
  bool ClaimBounty(TTourneyPlayer&) override { return true; }
  int MaxRebuys() override { return 0; }
  bool RebuyPeriod() override { return false; }
  int RebuyThreshold() override { return 0; }
  int StartingChips() override { return 1500; }
  int AddOnChips() override { return 0; }
  bool AddRebuy() override { return false; }
  bool AddAddOn() override { return false; }
  void SaveCrashRunList() override {}
  // The returned lock owns crashList_ until the caller lets it go. The mutex is not recursive, so
  // a thread that still holds one such lock must not ask for another.
  std::unique_lock<std::mutex> HoldCrashRunList() override { return std::unique_lock<std::mutex>(crashList_); }
  // The returned function does nothing but is not empty, so the caller can invoke it with either
  // outcome.
  std::function<void(bool)> StakePurchase(const std::string&, TMoney, TMoney) override { return [](bool) {}; }
  void SaveCrashRunListHeld() override {}
  std::mutex crashList_;
  // Called from the failing table's thread, hence the lock around the list. The table's id goes in
  // front, so an entry shows which table reported as well as what it said.
  void TableFailed(TTourneyTable& table, const std::string& message) override {
    std::lock_guard g(lock);
    Failures.push_back(table.GetTableID() + ": " + message);
  }

  // A copy of Stats with the rank put in by name: an empty name, as for a viewer without a seat,
  // gets 0, and any other name gets the Rank field.
  TourneyStatsValues StatsValues(const std::string& player) override {
    TourneyStatsValues v = Stats;
    v.Rank = player.empty() ? 0 : Rank;
    return v;
  }
  std::string Password() override { return Pass; }
  bool CheckICMChop() override { return ChopOK.load(); }
  bool ICMChopOK() override { return ChopOK.load(); }
  void SetEndBreakEarly(bool v) override { BreakEnded.store(v); }

  // StatsValues overwrites the Rank inside this struct, so a test that wants a rank sets the
  // separate Rank field below.
  TourneyStatsValues Stats;
  int Rank = 0;
  std::string Pass;
  std::atomic<bool> ChopOK{false}, BreakEnded{false};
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
  // Runs on the table's own thread, inside PlayDeal. The field has no lock, so the tests set it
  // before StartThread or after JoinThread.
  std::function<void(ScriptedTable&)> Hand;
  std::atomic<int> Hands{0};
  std::string Name;

 protected:
  // Replaces the real hand: it notes the thread's name, counts the hand and then runs the test's
  // function, if there is one. The surrounding thread loop, with its holds, breaks and error
  // handling, stays that of TTourneyTable.
  void PlayDeal() override {
    {
      // The lock ends with this inner block, before Hand runs. Held any longer, it would deadlock
      // a Hand that calls ThreadNameSeen.
      std::lock_guard g(nameLock_);
      Name = ::ThreadName(CurrentThreadId());
    }
    // Counted before Hand runs, so a hand that throws is included. The failure test relies on this
    // when it waits for a count above 1 in the second run.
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

// Polls once per millisecond of real time, for up to 60 seconds, whatever speed the game clock
// has. The condition is tried before the deadline, so one that already holds passes at once. On a
// timeout the assertion leaves this function only: the test is marked failed but carries on with
// its next line.
void WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the table did not get there";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Owns the players that the tables merely point to. Each one is a separate heap object, so the
// pointers from Add stay good while the list grows. Tests also use the order of adding:
// list.back() is the latest player.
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
  // The same table can change its game: pot-limit five-card Omaha turns into a fixed-limit game
  // without a new table.
  table.NewGameType("Limit Omaha-5 Hi-Lo");
  EXPECT_EQ(table.ShortLimit(), "fixed");
  table.NewGameType("Badugi");
  // A game name that gives no known type yields the word "error" and an empty limit; nothing is
  // thrown.
  EXPECT_EQ(table.ShortType(), "error");
  EXPECT_EQ(table.ShortLimit(), "");
  EXPECT_TRUE(table.HasClosed()) << "no thread yet";
  // The level's time is the tournament's while the table plays that level, and before its first hand
  // (the tournament's clock then holds the first level whole); a level the table has not taken yet
  // has none.
  EXPECT_EQ(table.LevelTimeLeft(), 300) << "before the first hand";
  table.Level = host.Level() + 1;
  EXPECT_EQ(table.LevelTimeLeft(), 0);
  table.Level = host.Level();
  EXPECT_EQ(table.LevelTimeLeft(), 300);
}

TEST(TourneyTable, TheSeatingQueueSeatsFromTheFirstToActAndAFullTableKeepsThePlayerQueued) {
  CapturedLog log;
  FakeHost host;
  host.Seats = 10;
  TTourneyTable table(host, 2);
  Players p;
  for (int seat : {2, 5, 8}) table.AssignSeat(seat, p.Add("s" + std::to_string(seat)));
  // The list starts at this seat and wraps round: 6 and 7 are empty, so seat 8 comes first, then,
  // past 10, seats 2 and 5.
  table.UTGPos = 6;
  std::vector<TTourneyPlayer*> list;
  table.GetPlayerList(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Player(), "s8");
  EXPECT_EQ(list[1]->Player(), "s2");
  EXPECT_EQ(list[2]->Player(), "s5");

  TTourneyPlayer* mover = p.Add("mover");
  // The player comes from table 4 and now belongs to table 2. With these numbers set, seating him
  // is expected to mark him as Moved.
  mover->TableLast = 4;
  mover->TableNum = 2;
  table.AddNewPlayer(mover);
  EXPECT_TRUE(table.HasQueuedPlayers());
  // Three seated and one queued make 4. With true, the queue is left out and the answer is 3, the
  // same as GetPlayerCount.
  EXPECT_EQ(table.Players(false), 4) << "the queue counts";
  EXPECT_EQ(table.Players(true), 3);
  EXPECT_EQ(table.GetPlayerCount(), 3);
  // The name is given in capitals although the player is "mover". The same lookup succeeds once he
  // has a seat, so the match ignores case and this refusal comes from the queue alone.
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
  // The whole list is compared, so the two failed attempts above must have left one line between
  // them, not two.
  EXPECT_EQ(log.Errors(), std::vector<std::string>{
                              "Tournament table Sunday - Table 2: no free seat for extra, who stays in its seating queue"});
  // Seat 3 is now the only free one. The search starts at UTGPos 6 and has to wrap past seat 10 to
  // reach it.
  table.ClearSeat(3);
  EXPECT_TRUE(table.SeatEmpty(3));
  EXPECT_TRUE(table.SeatQueuedPlayer());
  EXPECT_EQ(p.list.back()->SeatNum, 3);

  // The no-show list seats the queue first, then lists the no-shows in seat order.
  TTourneyPlayer* late = p.Add("late");
  // He is queued as a no-show while seat 1 is the single free seat. The test does not call
  // SeatQueuedPlayer here, so seat 1 in the last check shows that GetNoShowList did the seating.
  late->NoShow = true;
  table.ClearSeat(1);
  table.AddNewPlayer(late);
  // Still holds the three players from the first check, which would spoil the count below.
  list.clear();
  table.GetNoShowList(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], late);
  EXPECT_EQ(late->SeatNum, 1);
}

TEST(TourneyTable, ItsThreadHoldsForTheTournamentAndIsJoinedWhenStopped) {
  // The clock's speed outlives the test, so it is set back to 1 at the end; otherwise later tests
  // would run on the fast clock.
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
  // The sleep is 30 milliseconds of real time, far longer on a clock running 1000 times as fast. A
  // table that ignored tsStarting would have dealt by now.
  EXPECT_EQ(table.Hands.load(), 0);
  host.Status = tsPlaying;
  // The status is changed first and the wake comes after. The other way round, the thread could
  // wake, still see the old status and go back to waiting.
  table.WakeCommandEvent();
  WaitFor([&] { return table.Hands.load() > 0; });
  EXPECT_EQ(table.ThreadNameSeen(), "DX_TrnyTable (Sunday - Table 3)");
  EXPECT_EQ(table.Level, 1) << "the level's stakes were taken before the hand";
  // The table started without stakes of its own; 100 and 25 are the host's SB and Ante, fetched by
  // the table's thread when it took level 1.
  EXPECT_EQ(table.SmallBlind(), TMoney::FromUnits(100));
  EXPECT_EQ(table.Ante(), TMoney::FromUnits(25));
  EXPECT_EQ(table.LevelTimeLeft(), 300);
  EXPECT_GT(host.Balanced.load(), 0) << "balancing is asked before every hand";

  // A break: the table finishes its hand and holds with OnBreak set until the status moves on.
  host.Status = tsBreak;
  table.WakeCommandEvent();
  WaitFor([&] { return table.OnBreak(); });
  // Read only after OnBreak is seen. A hand may still be finishing when the status changes, and a
  // count taken earlier could grow without any fault.
  const int hands = table.Hands.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(table.Hands.load(), hands) << "no hand during the break";
  host.Status = tsPlaying;
  table.WakeCommandEvent();
  // Both parts are needed: the flag must drop and a further hand must follow, since a cleared flag
  // alone would not show that play resumed.
  WaitFor([&] { return !table.OnBreak() && table.Hands.load() > hands; });

  // Pause after the hand: OnPause while the flag stays.
  host.Pause = true;
  // No wake is sent for the pause, neither here nor at its release: the table has to notice the
  // flag by itself, between hands and while it is holding.
  WaitFor([&] { return table.OnPause(); });
  host.Pause = false;
  WaitFor([&] { return !table.OnPause(); });

  // StopThread asks the loop to end and JoinThread waits for it, up to the given limit. What
  // follows reads table state without locks, so it must come after the join.
  table.StopThread();
  EXPECT_TRUE(table.JoinThread(10000));
  EXPECT_TRUE(table.HasClosed());
  EXPECT_EQ(table.Players(false), 0) << "a closed table is reset; its players live on in the tournament";
  // The reset empties the seats but leaves the player objects alone. They belong to the Players
  // list, and the scripted hand moves no chips, so the stack is still 1000.
  EXPECT_EQ(p.list[0]->Chips, 1000);
  SetClockSpeed(1);
}

TEST(TourneyTable, AFullCommandQueueIsLoggedUnderTheTournamentTablesName) {
  CapturedLog log;
  FakeHost host;
  TTourneyTable table(host, 1);
  // The loop runs to the limit inclusive, one record more than fits. No thread was started, so
  // nothing drains the queue and the last record is the one dropped.
  for (size_t i = 0; i <= TRingGame::kMaxQueuedCommands; ++i) table.QueueAdd("Command=EndBreak|Player=v1|Checked=Yes");
  // Stops the test on an empty log, because the next line reads the first entry.
  ASSERT_FALSE(log.Errors().empty());
  EXPECT_EQ(log.Errors()[0], "Tournament table Sunday - Table 1: command queue full, a record was dropped");
}

// Follows one exception from the hand through each place it has to reach: the log, the callback
// queue, the table's own state and the host. It then starts the same table again to show that the
// failure leaves it usable.
TEST(TourneyTable, AThreadThatThrowsIsReportedClosedAndHandedBackToTheTournament) {
  SetClockSpeed(1000);
  CapturedLog log;
  CallbackManager->Clear();
  // Callback settings are shared by the whole test program. They are switched on here for the
  // error event and set back to their defaults at the end, and the queue is cleared both before
  // and after.
  for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackTourneyError}) v->SetsValue("Yes");
  SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
  FakeHost host;
  ScriptedTable table(host, 1);
  // The exception leaves PlayDeal on the table's thread. If the thread's loop let it escape, the
  // whole test program would be terminated.
  table.Hand = [](ScriptedTable&) { throw std::runtime_error("the deck caught fire"); };
  Players p;
  table.AssignSeat(1, p.Add("ann"));
  table.AssignSeat(2, p.Add("bob"));
  ASSERT_TRUE(table.StartThread());
  WaitFor([&] { return table.HasClosed(); });
  EXPECT_TRUE(table.JoinThread(10000));
  EXPECT_TRUE(table.Failed());
  // Copied after the join, when the thread can add no more lines, so the count of two is final.
  const std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Tournament table error for Sunday - Table 1: the deck caught fire");
  // Only the start of the line is compared, since the trace behind it differs from build to build.
  // A result of 0 from rfind means the text begins with that prefix.
  EXPECT_EQ(errors[1].rfind("Tournament table stack trace 7.33: ", 0), 0u) << errors[1];
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // The record is cut before its time field, which changes with each run. The rest must match
  // exactly, including the order of the fields.
  EXPECT_EQ(record.substr(0, record.find("\rTime=")),
            "Event=TourneyError\rName=Sunday\rTable=1\rError=the deck caught fire");
  // Read without the host's lock, which is fine here because the thread that wrote it has been
  // joined.
  EXPECT_EQ(host.Failures, std::vector<std::string>{"Sunday - Table 1: the deck caught fire"});
  // The same table plays again in a later run.
  table.Hand = nullptr;
  // Both players are seated again because the closing table reset its seats.
  table.AssignSeat(1, p.list[0].get());
  table.AssignSeat(2, p.list[1].get());
  ASSERT_TRUE(table.StartThread());
  // Hands was not reset and already stands at 1 from the hand that threw, so the new run has to
  // bring it to at least 2.
  WaitFor([&] { return table.Hands.load() > 1; });
  table.StopThread();
  EXPECT_TRUE(table.JoinThread(10000));
  for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackTourneyError, SysVars::CallbackURL}) v->SetDefault();
  CallbackManager->Clear();
  SetClockSpeed(1);
}

}  // namespace

namespace {

// A logged-in session watching the table; the test reads its packets.
class Watcher {
 public:
  // The session is handed to PlayerSessions under its id, and session_ is just a pointer into that
  // list. The player, language and table are set before the session is added, so it is complete
  // once others can find it.
  Watcher(const std::string& player, const std::string& table, int lang = 0) : id_("W-" + player) {
    auto* s = new TPlayerSession(nullptr, id_, "10.0.0.1", "");
    s->SetPlayer(player);
    s->SetLanguage(lang);
    s->OpenTable(table, "T");
    EXPECT_TRUE(PlayerSessions->AddKeyObject(id_, s));
    session_ = s;
  }
  // Empties the whole session list, not just this watcher's entry. With two watchers in one test,
  // neither may be read once the other is gone.
  ~Watcher() { PlayerSessions->Clear(true); }
  // The packets of that command queued since the last call, each parsed (the queue emptied).
  std::vector<TPacket> Take(const std::string& command) {
    // Packets with other commands are read and thrown away too. A test that needs two kinds cannot
    // collect them with two calls in a row: the first call would discard what the second one looks
    // for.
    std::vector<TPacket> out;
    for (std::string json = session_->QueueNext(); !json.empty(); json = session_->QueueNext()) {
      TPacket p = ParseJsonObject(json);
      if (p.Value("Command") == command) out.push_back(p);
    }
    return out;
  }

 private:
  std::string id_;
  TPlayerSession* session_ = nullptr;
};

TEST(TourneyTablePackets, TheTableStateHasWholeChipsTheChopBoxesAndTheBounties) {
  FakeHost host;
  host.Seats = 4;
  host.Pass = "secret";
  host.ChopOK = true;
  TTourneyTable table(host, 1);
  Players p;
  TTourneyPlayer* ann = p.Add("ann", 1500);
  // Money has 10000 raw parts to the unit, so 25000 gives the 2.50 in the Bounty list.
  ann->OwnBounty = TMoney::FromRaw(25000);  // 2.50
  table.AssignSeat(1, ann);
  table.AssignSeat(3, p.Add("bob", 2500));
  // The answer is matched without regard to case: "YES" ticks bob's box in seat 3, the third entry
  // of Chop.
  table.ProcessICMChop("bob", "YES");
  table.ProcessICMChop("nobody", "Yes");  // not seated here: nothing
  const std::string expected =
      "Password=\"Yes\"\r\nSeats=4\r\nDealer=4\r\nSpecial=0\r\nTurn=0\r\nGame=\"holdem\"\r\n"
      "Avatar=[0,\"\",0,\"\"]\r\nAvatarCrc=[\"\",\"\",\"\",\"\"]\r\nPlayer=[\"ann\",\"\",\"bob\",\"\"]\r\n"
      "Title=[\"\",\"\",\"\",\"\"]\r\nLevel=[\"\",\"\",\"\",\"\"]\r\nCustom=[\"\",\"\",\"\",\"\"]\r\n"
      "RealName=[\"\",\"\",\"\",\"\"]\r\nGender=[\"\",\"\",\"\",\"\"]\r\nLocation=[\"\",\"\",\"\",\"\"]\r\n"
      "Action=[0,0,0,0]\r\nChips=[1500,\"\",2500,\"\"]\r\nTime=[0,0,0,0]\r\nAway=[\"\",\"\",\"\",\"\"]\r\n"
      "Bet=[0,\"\",0,\"\"]\r\nChop=[\"No\",\"No\",\"Yes\",\"No\"]\r\nBounty=[2.50,0,0,0]\r\n"
      "Card1=[0,\"\",0,\"\"]\r\nCard2=[0,\"\",0,\"\"]\r\nCard3=[0,\"\",0,\"\"]\r\nCard4=[0,\"\",0,\"\"]\r\n"
      "Card5=[0,\"\",0,\"\"]\r\nCard6=[0,\"\",0,\"\"]\r\nCard7=[0,\"\",0,\"\"]\r\n"
      "Pot=[0,0,0,0,0,0,0,0,0]\r\nTotal=0\r\nBoard=[0,0,0,0,0]\r\nBoard2=[0,0,0,0,0]\r\n";
  // The full text is compared, so the order of the fields counts as well. An empty seat is "" in
  // Avatar, Chips, Bet and the cards but 0 in Action, Time and Bounty. The password itself does
  // not appear, only "Yes" for there being one.
  EXPECT_EQ(table.GetTablePacket(), expected);
  // A closed chop (no longer allowed) clears every box.
  host.ChopOK = false;
  // Changing the host's answer alone does not touch the table; this call makes it look again. The
  // tick is taken from the packet and from the player himself.
  table.ICMChopUpdate();
  EXPECT_NE(table.GetTablePacket().find("Chop=[\"No\",\"No\",\"No\",\"No\"]"), std::string::npos);
  EXPECT_FALSE(table.SeatPlayer(3)->ICMChop);
}

TEST(TourneyTablePackets, OnlyAChangedChopTickIsToldToTheTable) {
  FakeHost host;
  host.Seats = 3;
  host.ChopOK = true;
  TTourneyTable table(host, 1);
  Players p;
  table.AssignSeat(1, p.Add("ann", 1500));
  table.AssignSeat(2, p.Add("bob", 2500));
  Watcher watcher("w", table.GetTableID());
  // A client that ticks again on every box packet it gets: each repeat is answered by nothing, so
  // two such clients cannot feed each other.
  const struct {
    const char* player;
    const char* checked;
    size_t packets;
    const char* boxes;
  } steps[] = {
      {"bob", "Yes", 1, "[\"No\",\"Yes\",\"No\"]"},
      {"bob", "yes", 0, ""},
      {"ann", "Yes", 1, "[\"Yes\",\"Yes\",\"No\"]"},
      {"ann", "Yes", 0, ""},
      {"bob", "No", 1, "[\"Yes\",\"No\",\"No\"]"},
      {"bob", "No", 0, ""},
  };
  // The rows are one story on one table, each starting from the ticks the row before left. In the
  // second, "yes" repeats bob's "Yes" in another spelling, so nothing changes and no packet goes
  // out.
  for (const auto& step : steps) {
    table.ProcessICMChop(step.player, step.checked);
    // Take empties the queue, so a step is charged only with the packets it caused.
    const std::vector<TPacket> sent = watcher.Take("ICMChop");
    ASSERT_EQ(sent.size(), step.packets) << step.player << " " << step.checked;
    if (step.packets) {
      EXPECT_EQ(sent[0].Value("Seats"), step.boxes) << step.player << " " << step.checked;
    }
  }
  // No chop allowed (the boxes hidden): a tick is no vote, and tells the table nothing.
  host.ChopOK = false;
  // Bob's box was last set to "No", so this tick would be a change and would send a packet if
  // chops were allowed. The silence is due to ChopOK alone.
  table.ProcessICMChop("bob", "Yes");
  EXPECT_TRUE(watcher.Take("ICMChop").empty());
  EXPECT_FALSE(table.SeatPlayer(2)->ICMChop);
}

TEST(TourneyTablePackets, StakesTextsFollowTheLimitAndTheAnte) {
  struct Case {
    std::string game;
    int sb, bb, ante;
    std::string hh, banner;
  };
  // A limit game shows its bets, the big blind and twice that: 200 gives 200/400. Other games show
  // the blinds. The ante is added only when it is not 0. The banner shortens 10000 to 10K but
  // leaves 5000 in full, and it is empty when all three amounts are 0, where the history text
  // still says 0/0.
  const std::vector<Case> cases = {
      {"Limit Hold'em", 100, 200, 0, "Stakes 200/400", "200/400"},
      {"No Limit Hold'em", 100, 200, 25, "Blinds 100/200 Ante 25", "100/200/25"},
      {"No Limit 6+Hold'em", 0, 0, 500, "Blinds 0/0 Ante 500", "0/0/500"},
      {"No Limit Hold'em", 0, 0, 0, "Blinds 0/0", ""},  // before the first level
      {"No Limit Hold'em", 5000, 10000, 0, "Blinds 5000/10000", "5000/10K"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.Game = c.game;
    TTourneyTable table(host, 4);
    table.NewGameType(c.game);
    table.SetSmallBlind(TMoney::FromUnits(c.sb));
    table.SetBigBlind(TMoney::FromUnits(c.bb));
    table.SetAnte(TMoney::FromUnits(c.ante));
    EXPECT_EQ(table.GetHHStakes(0), c.hh) << c.game;
    EXPECT_EQ(table.GetStakesBanner(), c.banner) << c.game;
  }
  FakeHost host;
  TTourneyTable table(host, 4);
  EXPECT_EQ(table.GetTableHHID(0), "Sunday - Table 4");
}

TEST(TourneyTablePackets, StatisticsShowTheClockTheStacksAndNoneWithoutABreakInEveryLanguage) {
  FakeHost host;
  // 3909 seconds are 1 hour, 5 minutes and 9 seconds, shown as +1:05:09. Times still to come carry
  // a minus sign, so 59 becomes -0:00:59, and a break time of -1 means there is none.
  host.Stats.RunningSeconds = 3909;
  host.Stats.LevelSecondsLeft = 59;
  host.Stats.BreakSeconds = -1;
  host.Stats.Remaining = 7;
  host.Stats.Entrants = 20;
  host.Stats.Largest = 9000;
  host.Stats.Average = 4285;
  host.Stats.Smallest = 300;
  host.Rank = 2;
  TTourneyTable table(host, 2);
  table.Level = 3;
  // The next blinds come from the table's own fields; the host's GetNextBlinds would give zeros.
  table.NextSB = 50;
  table.NextBB = 100;
  table.NextAnte = 10;
  Players p;
  TTourneyPlayer* ann = p.Add("ann", 4000);
  // With ten hands behind both shares, 3 flops make 30.0% and 2 pots make 20.0%.
  ann->Hands = 10;
  ann->FlopHands = 10;
  ann->Flops = 3;
  ann->Wins = 2;
  ann->KOCount = 1;
  ann->Bounties = TMoney::FromUnits(5);
  ann->Lang = -1;  // looked up from the session
  table.AssignSeat(5, ann);
  Watcher seated("ann", table.GetTableID(), 3);
  table.SendPlayerStats(5);
  const std::vector<TPacket> mine = seated.Take("PlayerStats");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(ann->Lang, 3);
  EXPECT_EQ(mine[0].Value("Type"), "T");
  EXPECT_EQ(mine[0].Value("Table"), "Sunday - Table 2");
  const std::vector<std::string> lines = ParseJsonArray(mine[0].Value("Line"));
  EXPECT_EQ(mine[0].Value("Count"), std::to_string(lines.size()));
  const std::vector<std::string> expected = {
      "Running time:       +1:05:09", "Level number:       3",          "Next level:         -0:00:59",
      "Next blinds:        50 / 100 / 10", "Next break:         None",   "Players remaining:  7/20",
      "Hands dealt:        10",        "Flops seen:         3 (30.0%)", "Pots won:           2 (20.0%)",
      "Largest stack:      9000",      "Average stack:      4285",      "Smallest stack:     300",
      "Your stack:         4000",      "Your rank:          2/7",       "Rebuys:             0",
      "Add-ons:            0",         "Knockouts:          1",         "Bounties:           5"};
  // Labels are padded so that the values start at column 21. The rank line joins the host's Rank
  // with the players remaining, 2/7, and the stack is ann's own Chips.
  EXPECT_EQ(lines, expected);

  // The watchers' box, in each viewer's language; "None" from that language's text.
  LangVars::GameNone->SetValue(3, "Keine");
  Watcher other("olga", table.GetTableID(), 3);
  table.SendObserverStats();
  const std::vector<TPacket> seen = other.Take("ObserverStats");
  ASSERT_EQ(seen.size(), 1u);
  const std::vector<std::string> box = ParseJsonArray(seen[0].Value("Line"));
  // Nine lines against the player's eighteen: the clock, level and player lines, then the three
  // stack lines. What concerns one player's own hands, rank and purchases is left out, which moves
  // the smallest stack up to index 8.
  ASSERT_EQ(box.size(), 9u);
  EXPECT_EQ(box[4], "Next break:         Keine");
  EXPECT_EQ(box[8], "Smallest stack:     300");
  // The language texts are shared by the whole program, so the German word is taken out again
  // before other tests run.
  LangVars::GameNone->SetValue(3, "");
  host.Stats.BreakSeconds = 3600 + 65;
  table.SendObserverStats();
  // 3665 seconds are 1:01:05. The at(0) throws if no packet came, where a plain index would read
  // past the end.
  EXPECT_EQ(ParseJsonArray(other.Take("ObserverStats").at(0).Value("Line"))[4], "Next break:         -1:01:05");
}

TEST(TourneyTablePackets, TheLastVoteAtAFinalTableEndsTheBreakAndElsewhereTheBoxStaysHidden) {
  SetClockSpeed(1000);
  FakeHost host;
  // Six remaining and six seated here: that equality is what makes this the final table, so votes
  // count.
  host.Remaining = 6;
  host.Status = tsBreak;
  ScriptedTable table(host, 1);
  Players p;
  for (int s = 1; s <= 6; ++s) table.AssignSeat(s, p.Add("v" + std::to_string(s)));
  Watcher watcher("w", table.GetTableID());
  ASSERT_TRUE(table.StartThread());
  WaitFor([&] { return table.OnBreak(); });
  for (int s = 1; s <= 5; ++s) table.QueueAdd("Command=EndBreak|Player=v" + std::to_string(s) + "|Checked=Yes");
  table.QueueAdd("Command=EndBreak|Player=stranger|Checked=Yes");
  // An empty queue only means that the last record was taken, perhaps not yet handled. The wait
  // for the caption below is what proves the votes were counted.
  WaitFor([&] { return table.QueueEmpty(); });
  // Each poll drains what has arrived, and the newest packet decides. The stranger's vote must not
  // count, or the caption would not stay at 5/6.
  WaitFor([&] {
    const auto boxes = watcher.Take("EndBreak");
    return !boxes.empty() && boxes.back().Value("Caption") == "End break early (5/6)";
  });
  EXPECT_FALSE(host.BreakEnded.load()) << "five of six";
  table.QueueAdd("Command=EndBreak|Player=v6|Checked=yes");
  WaitFor([&] { return host.BreakEnded.load(); });

  // Twelve remaining, four seated here: every count clears the votes and hides the box.
  host.BreakEnded = false;
  // With more players left than sit here, this is no longer the final table, so v1's vote must be
  // wiped and the caption sent empty.
  host.Remaining = 12;
  table.QueueAdd("Command=EndBreak|Player=v1|Checked=Yes");
  WaitFor([&] { return table.QueueEmpty(); });
  WaitFor([&] {
    const auto boxes = watcher.Take("EndBreak");
    return !boxes.empty() && boxes.back().Value("Caption").empty();
  });
  EXPECT_FALSE(p.list[0]->EndBreak);
  EXPECT_FALSE(host.BreakEnded.load());
  // The host's status is still tsBreak, since FakeHost only notes the early end. The stop
  // therefore has to reach a table that is holding, not one between hands.
  table.StopThread();
  EXPECT_TRUE(table.JoinThread(10000));
  SetClockSpeed(1);
}

}  // namespace
