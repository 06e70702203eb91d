// The cash table's object and thread: opening, closing both ways, the close that pays every seat,
// a failing hand, the waits and the command queue on the game clock.
#include "tables/TRingGame.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/DXObject.h"
#include "base/TGUIUpdate.h"
#include "games/CommandRecord.h"
#include "games/RingGameList.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace {

constexpr uint32_t kLongWaitMs = 30000;

// A table whose hand is the test's: each PlayHand runs Hand on the table thread (or, without one,
// the table's own wait between hands); the handlers record what reached them.
class FixtureTable : public TRingGame {
 public:
  using TRingGame::TRingGame;
  // The thread must end before this part of the object goes.
  ~FixtureTable() override {
    StopGameNow("test");
    WaitClosed(kLongWaitMs);
  }

  std::function<void(FixtureTable&)> Hand;

  std::vector<std::string> Calls() {
    std::lock_guard g(callsLock_);
    return calls_;
  }
  void Record(const std::string& call) {
    std::lock_guard g(callsLock_);
    calls_.push_back(call);
  }

  using TRingGame::Delay;
  using TRingGame::Waiting;

 protected:
  void PlayHand() override {
    if (Hand) Hand(*this);
    else TRingGame::PlayHand();
  }
  void ProcessButtonClick(const std::string& p, const std::string& b, const std::string& a) override {
    Record("ButtonClick " + p + " " + b + " " + a);
    if (OnClick) OnClick(*this, p);
  }

 public:
  // Called on the table thread after each click is recorded (a handler that queues more).
  std::function<void(FixtureTable&, const std::string&)> OnClick;

 protected:
  void ProcessSeatRequest(const std::string& p, const std::string& ip, int seat) override {
    Record("SeatRequest " + p + " " + ip + " " + std::to_string(seat));
  }
  void ProcessSeatPlayer(const std::string& p, TMoney buyIn, const std::string& autoRebuy, int lang) override {
    Record("SeatPlayer " + p + " " + MoneyText(buyIn) + " " + autoRebuy + " " + std::to_string(lang));
  }
  void ProcessSitOut(const std::string& p, const std::string& checked, const std::string& box) override {
    if (checked == "throw") throw std::runtime_error("handler fault");
    Record("SitOut " + p + " " + checked + " " + box);
  }

 private:
  std::mutex callsLock_;
  std::vector<std::string> calls_;
};

// A data folder, accounts in AccountList and the callback switches for one test.
class TableWorld {
 public:
  TableWorld() {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    SysVars::CallbackEnable->SetsValue("Yes");
    SysVars::CallbackRingGameError->SetsValue("Yes");
    SysVars::CallbackRingGameLeave->SetsValue("Yes");
    SysVars::CallbackRingGameWait->SetsValue("Yes");
    SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
    CallbackManager->Clear();
    TakeNotices();
  }
  ~TableWorld() {
    SysVars::CallbackEnable->SetDefault();
    SysVars::CallbackRingGameError->SetDefault();
    SysVars::CallbackRingGameLeave->SetDefault();
    SysVars::CallbackRingGameWait->SetDefault();
    SysVars::CallbackURL->SetDefault();
    CallbackManager->Clear();
    AccountList->Clear(true);
    GlobalVar->SetDataFolder("");
    SetClockSpeed(1);
  }

  void AddAccount(const std::string& player, int64_t balance) {
    auto* account = new TAccountData(player);
    account->LoadBalance(TMoney::FromUnits(balance));
    AccountList->AddKeyObject(player, account);
  }
  TMoney Balance(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a ? a->Balance() : TMoney::FromUnits(-999999);
  }
  TMoney Ring() { return HouseAccounts->RingBalance(); }
  // Every player's balance plus every house balance of the primary currency.
  TMoney Total() {
    TMoney sum;
    for (const std::string& key : AccountList->GetKeys()) sum += Balance(key);
    for (THouseAccount h : {THouseAccount::Master, THouseAccount::Ring, THouseAccount::Rake, THouseAccount::Tourney,
                            THouseAccount::Fee})
      sum += HouseAccounts->Balance(h, true);
    return sum;
  }
  std::vector<std::string> Callbacks() {
    std::vector<std::string> out;
    std::string record;
    while (CallbackManager->QueueNext(record)) out.push_back(record.substr(0, record.find("\rTime=")));
    return out;
  }
  static std::vector<std::string> TakeNotices() {
    std::vector<std::string> out;
    std::string command, key;
    while (RingGameUpdates->QueueNext(command, key)) out.push_back(command + "=" + key);
    return out;
  }
  std::string Folder() const { return dir_.path() + "/"; }

 private:
  TempDir dir_;
};

// Seats a player on the table thread as a buy-in would: the chips leave the account for the house's
// Ring balance, the crash line records them.
void BuyIn(FixtureTable& t, int seat, const std::string& player, int64_t chips) {
  {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    AccountsBatch batch;
    a->DecBalanceFor(true, TMoney::FromUnits(chips), t.GameID(), negSkip);
    HouseAccounts->IncBalance(THouseAccount::Ring, true, TMoney::FromUnits(chips), player + " joins " + t.GameID());
  }
  TWriteGuard g(t.Lock);
  t.Seat[seat].Player = player;
  t.Seat[seat].Status = ssPlaying;
  t.Seat[seat].Chips = TMoney::FromUnits(chips);
  t.CrashList.emplace_back(player, TMoney::FromUnits(chips));
}

// The hand in play when the close comes: Ann has a bet in the pot and added chips during the hand,
// Bob has chips in the pot, Cid holds a reserved seat, Dee left during the hand (paid what she had
// behind) and her chips in the pot are still there.
void HandInProgress(FixtureTable& t) {
  BuyIn(t, 1, "Ann", 200);
  BuyIn(t, 2, "Bob", 200);
  BuyIn(t, 4, "Dee", 200);
  {
    TWriteGuard g(t.Lock);
    t.HandInPlay = true;
    for (int s : {1, 2, 4}) t.Seat[s].LastChips = t.Seat[s].Chips;
    t.Seat[1].Chips -= TMoney::FromUnits(50);
    t.Seat[1].PotChips[1][1] = TMoney::FromUnits(50);
    t.Seat[2].Chips -= TMoney::FromUnits(80);
    t.Seat[2].PotChips[1][1] = TMoney::FromUnits(80);
    t.Seat[3].Player = "Cid";
    t.Seat[3].Status = ssReserved;
    t.Seat[3].Action = paReserved;
  }
  // Ann adds 100 during the hand.
  {
    DXHold<TAccountData> a(AccountList->GetKeyObject("Ann"));
    AccountsBatch batch;
    a->DecBalanceFor(true, TMoney::FromUnits(100), t.GameID(), negSkip);
    HouseAccounts->IncBalance(THouseAccount::Ring, true, TMoney::FromUnits(100), "Ann adds");
  }
  t.Seat[1].Added = TMoney::FromUnits(100);
  t.Seat[1].Chips += TMoney::FromUnits(100);
  t.CrashList[0].second += TMoney::FromUnits(100);
  // Dee leaves: 150 behind paid back, 50 stays in the pot.
  {
    DXHold<TAccountData> a(AccountList->GetKeyObject("Dee"));
    AccountsBatch batch;
    a->IncBalanceFor(true, TMoney::FromUnits(150), t.GameID());
    HouseAccounts->IncBalance(THouseAccount::Ring, true, TMoney::FromUnits(-150), "Dee leaves");
  }
  {
    TWriteGuard g(t.Lock);
    t.Vacated[4].Player = "Dee";
    t.Vacated[4].DealtIn = true;
    t.Vacated[4].Stack = TMoney::FromUnits(200);
    t.Vacated[4].PotChips[1][1] = TMoney::FromUnits(50);
    t.Seat[4] = TRingGameSeat();
  }
  t.CrashList[2].second = TMoney::FromUnits(50);
  t.WriteCrashFile();
}

TEST(RingGame, ANewTableIsClosedWithTheConstructionDefaults) {
  CapturedLog log;
  TRingGame quiet("Quiet", "");
  EXPECT_TRUE(log.Events().empty());
  TRingGame game("Table 1", "admin");
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"Table|Table 1 created (admin)"}));
  EXPECT_EQ(game.GameStatus(), rsClosed);
  EXPECT_EQ(game.Seats(), 10);
  EXPECT_EQ(game.BigBlind(), TMoney::FromUnits(20));
  EXPECT_EQ(game.BuyInDef(), TMoney::FromUnits(1200));
  EXPECT_EQ(game.SmallestChip(), TMoney::FromUnits(1));
  EXPECT_EQ(game.TurnClock(), 30);
  EXPECT_EQ(game.CurrentGame(), "No Limit Hold'em");
  EXPECT_TRUE(game.AutoStart());
  EXPECT_EQ(game.Seat[1].TimeBank, 60);
  EXPECT_EQ(game.Deck[51], 52);
  EXPECT_EQ(game.Deck6[0], 17);
  EXPECT_FALSE(game.ThreadRunning());
  game.SetSeats(99);
  EXPECT_EQ(game.Seats(), 10) << "the seat count stays within the seat arrays";
  EXPECT_TRUE(game.WaitClosed(0)) << "a table that never opened has no thread to wait for";
}

TEST(RingGame, TheLockedReadsCountAndFindSeats) {
  TRingGame game("T", "");
  game.SetSeats(6);
  {
    TWriteGuard g(game.Lock);
    game.Seat[1] = TRingGameSeat();
    game.Seat[1].Player = "Ann";
    game.Seat[1].Status = ssReserved;
    game.Seat[2].Player = "ann";
    game.Seat[2].Status = ssSitOut;
    game.Seat[2].Straddle = true;
    game.Seat[2].IP = "10.0.0.5";
    game.Seat[3].Player = "Bob";
    game.Seat[3].Status = ssPlaying;
    game.Seat[3].IP = "127.0.0.1";
    game.Seat[7].Player = "Far";  // beyond the seat count
    game.Seat[7].Status = ssPlaying;
  }
  EXPECT_EQ(game.PlayerToSeat("ANN"), 2) << "a reserved seat with the name is passed over";
  EXPECT_EQ(game.PlayerToSeat("Far"), 0);
  EXPECT_EQ(game.Players(), 3);
  EXPECT_EQ(game.PlayersReady(), 1);
  EXPECT_FALSE(game.FullTable());
  EXPECT_FALSE(game.IsPlayerStraddled("Ann")) << "the first seat with the name answers";
  EXPECT_TRUE(game.IsDupeIP("10.0.0.5"));
  EXPECT_FALSE(game.IsDupeIP("127.0.0.1")) << "loopback is exempt";
  {
    TWriteGuard g(game.Lock);
    for (int i = 4; i <= 6; ++i) {
      game.Seat[i].Player = "p" + std::to_string(i);
      game.Seat[i].Status = ssSkip;
    }
  }
  EXPECT_TRUE(game.FullTable()) << "seats 1 to 6 only";
}

TEST(RingGame, StartGameTwiceStartsOneThreadAndStopNowClosesWithItsEvents) {
  TableWorld world;
  CapturedLog log;
  // The state the table thread uses is declared first, so the table (and its thread) goes first.
  std::atomic<int> hands{0};
  FixtureTable table("Ring One", "");
  // The hand waits a long time: only the close request can end it early.
  table.Hand = [&](FixtureTable& t) {
    ++hands;
    t.Delay(600000);
  };
  table.StartGame("*Auto*");
  table.StartGame("*Auto*");
  ASSERT_TRUE(WaitUntil([&] { return hands.load() == 1; }));
  EXPECT_EQ(table.GameStatus(), rsRunning);
  EXPECT_EQ(ThreadsNamed("DX_Ring (Ring O"), 1) << "the system name is cut to 15 bytes";
  EXPECT_EQ(table.CrashFile(), world.Folder() + "CrashProtect/Ring-S-Ring One.dat");

  table.StopGameNow("admin");
  table.StopGameNow("admin");  // a second request changes and logs nothing
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(table.GameStatus(), rsClosed);
  EXPECT_EQ(hands.load(), 1);
  // The thread ends just after the table reads closed.
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("DX_Ring (Ring O") == 0; }));
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"Table|Ring One opened (*Auto*)", "Table|Ring One CloseNow (admin)"}));
  EXPECT_EQ(TableWorld::TakeNotices(), (std::vector<std::string>{"Ref=Ring One"}));

  // Closed, it opens again with a new thread.
  table.StartGame("admin");
  ASSERT_TRUE(WaitUntil([&] { return hands.load() == 2; }));
  table.StopGameAfterHand("admin");
  EXPECT_EQ(table.GameStatus(), rsCloseHand);
  table.StopGameNow("admin");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(table.GameStatus(), rsClosed);
}

TEST(RingGame, ACloseDuringAHandReturnsEveryStakeStillInPlay) {
  TableWorld world;
  for (const char* p : {"Ann", "Bob", "Cid", "Dee"}) world.AddAccount(p, 1000);
  const TMoney total = world.Total(), ring = world.Ring();
  std::atomic<bool> seated{false};
  FixtureTable table("Stakes", "");
  table.SetPrimaryCurrency(true);
  table.Hand = [&](FixtureTable& t) {
    if (!seated) {
      HandInProgress(t);
      seated = true;
    }
    t.Delay(600000);
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return seated.load(); }));
  EXPECT_EQ(world.Ring(), ring + TMoney::FromUnits(550));
  EXPECT_TRUE(PathExists(table.CrashFile()));
  EXPECT_EQ(world.Total(), total);

  table.StopGameNow("test");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  for (const char* p : {"Ann", "Bob", "Cid", "Dee"}) EXPECT_EQ(world.Balance(p), TMoney::FromUnits(1000)) << p;
  EXPECT_EQ(world.Ring(), ring) << "the ring balance gave back exactly what was paid";
  EXPECT_EQ(world.Total(), total);
  EXPECT_FALSE(PathExists(table.CrashFile())) << "every line was paid";
  EXPECT_EQ(table.Players(), 0);
  const std::vector<std::string> callbacks = world.Callbacks();
  EXPECT_EQ(callbacks,
            (std::vector<std::string>{
                "Event=RingGameLeave\rName=Stakes\rPlayer=Ann\rAmount=300\rNet=0\rExpired=No",
                "Event=RingGameLeave\rName=Stakes\rPlayer=Bob\rAmount=200\rNet=0\rExpired=No",
                "Event=RingGameLeave\rName=Stakes\rPlayer=Cid\rAmount=0\rNet=0\rExpired=No",
            }));
}

TEST(RingGame, ACloseAfterTheAwardPaysTheStacksAsTheyStand) {
  TableWorld world;
  for (const char* p : {"Ann", "Bob"}) world.AddAccount(p, 1000);
  const TMoney total = world.Total();
  std::atomic<bool> seated{false};
  FixtureTable table("After", "");
  table.SetPrimaryCurrency(true);
  table.Hand = [&](FixtureTable& t) {
    if (!seated) {
      BuyIn(t, 1, "Ann", 200);
      BuyIn(t, 2, "Bob", 200);
      // Ann won 60 from Bob; the hand is finished straight after the award.
      TWriteGuard g(t.Lock);
      t.Seat[1].Chips += TMoney::FromUnits(60);
      t.Seat[2].Chips -= TMoney::FromUnits(60);
      t.Vacated[5].Player = "Gone";
      t.Vacated[5].PotChips[1][1] = TMoney::FromUnits(10);  // the finished hand's summary only
      t.HandInPlay = false;
      seated = true;
    }
    t.Delay(600000);
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return seated.load(); }));
  table.StopGameNow("test");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(world.Balance("Ann"), TMoney::FromUnits(1060));
  EXPECT_EQ(world.Balance("Bob"), TMoney::FromUnits(940));
  EXPECT_EQ(world.Total(), total);
}

TEST(RingGame, AMissingAccountIsLoggedAndKeepsItsCrashLine) {
  TableWorld world;
  CapturedLog log;
  world.AddAccount("Ann", 1000);
  world.AddAccount("Ghost", 1000);
  std::atomic<bool> seated{false};
  FixtureTable table("Haunted", "");
  table.SetPrimaryCurrency(true);
  table.Hand = [&](FixtureTable& t) {
    if (!seated) {
      BuyIn(t, 1, "Ann", 100);
      BuyIn(t, 2, "Ghost", 70);
      t.WriteCrashFile();
      // The account goes while its owner sits.
      AccountList->RemoveKey("Ghost");
      seated = true;
    }
    t.Delay(600000);
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return seated.load(); }));
  table.StopGameNow("test");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(world.Balance("Ann"), TMoney::FromUnits(1000));
  EXPECT_TRUE(log.HasError("Ghost")) << ::testing::PrintToString(log.Errors());
  EXPECT_TRUE(log.HasError("70"));
  EXPECT_EQ(ReadFileBytes(table.CrashFile()), "\xEF\xBB\xBFGhost=70\r\n");

  // Opened and closed again, the table keeps the unpaid line.
  table.Hand = nullptr;
  table.StartGame("test");
  table.StopGameNow("test");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(ReadFileBytes(table.CrashFile()), "\xEF\xBB\xBFGhost=70\r\n");
}

TEST(RingGame, AFailingHandLogsClosesAndReturnsEveryStake) {
  TableWorld world;
  CapturedLog log;
  for (const char* p : {"Ann", "Bob", "Cid", "Dee"}) world.AddAccount(p, 1000);
  const TMoney total = world.Total();
  FixtureTable table("Broken", "");
  table.SetPrimaryCurrency(true);
  table.Hand = [&](FixtureTable& t) {
    HandInProgress(t);
    throw std::runtime_error("injected fault\r\nsecond line");
  };
  table.StartGame("test");
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
  EXPECT_EQ(table.GameStatus(), rsClosed);
  std::vector<std::string> errors;
  for (const std::string& e : log.Errors())
    if (e.rfind("Ring game", 0) == 0) errors.push_back(e);
  ASSERT_GE(errors.size(), 2u) << ::testing::PrintToString(log.Errors());
  EXPECT_EQ(errors[0], "Ring game error for Broken: injected fault\r\nsecond line");
  EXPECT_EQ(errors[1].rfind("Ring game error stack trace 7.33: ", 0), 0u) << errors[1];
  EXPECT_EQ(errors[1].find('\n'), std::string::npos);
  for (const char* p : {"Ann", "Bob", "Cid", "Dee"}) EXPECT_EQ(world.Balance(p), TMoney::FromUnits(1000)) << p;
  EXPECT_EQ(world.Total(), total);
  EXPECT_FALSE(PathExists(table.CrashFile()));
  const std::vector<std::string> callbacks = world.Callbacks();
  ASSERT_FALSE(callbacks.empty());
  EXPECT_EQ(callbacks[0], "Event=RingGameError\rName=Broken\rError=injected fault - second line");
}

TEST(RingGame, CommandsAreDispatchedByNameAndBadRecordsCostNothing) {
  TableWorld world;
  CapturedLog log;
  std::atomic<bool> ready{false};
  FixtureTable table("Commands", "");
  table.Hand = [&](FixtureTable& t) {
    ready = true;
    t.Delay(100);
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return ready.load(); }));
  table.QueueAdd("command=buttonclick|player=Ann|button=Fold|amount=0");
  table.QueueAdd("Command=ButtonClick|Player=Ann|Button=Fold|Player=Bob");  // a key twice: refused
  table.QueueAdd("Command=Unknown|Player=Ann");
  table.QueueAdd("Command=SeatRequest|Player=Bob|Seat=x|IP=10.0.0.2");
  table.QueueAdd("Command=SitOut|Player=Ann|Checked=throw|Box=1");  // a handler that fails
  table.QueueAdd(CommandRecord("SeatPlayer").Text("Player", "Cid").Money("BuyIn", "12.5").YesNo("AutoRebuy", true)
                     .Int("Lang", 3LL).Text());
  table.QueueAdd("Command=SitOut|Player=Ann|Checked=Yes|Box=2");
  ASSERT_TRUE(WaitUntil([&] { return table.Calls().size() == 4; }));
  EXPECT_EQ(table.Calls(), (std::vector<std::string>{"ButtonClick Ann Fold 0", "SeatRequest Bob 10.0.0.2 0",
                                                      "SeatPlayer Cid 12.50 Yes 3", "SitOut Ann Yes 2"}));
  EXPECT_EQ(table.GameStatus(), rsRunning) << "no record closes the table";
  EXPECT_TRUE(log.HasError("refused"));
  EXPECT_TRUE(log.HasError("handler fault"));
}

// Records handed over already split and text records share one queue: they run in the order
// queued, through the same handlers, while the queue grows and wraps round; a refused record of
// either kind runs nothing.
TEST(RingGame, SplitAndTextRecordsRunInTheOrderQueued) {
  TableWorld world;
  CapturedLog log;
  std::atomic<bool> ready{false};
  std::atomic<bool> go{false};
  FixtureTable table("Mixed queue", "");
  table.Hand = [&](FixtureTable& t) {
    ready = true;
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Delay(100);
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return ready.load(); }));
  std::vector<std::string> expected;
  auto queue = [&](int i) {
    const std::string player = "P" + std::to_string(i);
    const std::string amount = std::to_string(i) + ".5";
    if (i % 3 == 0) {
      table.QueueAdd("Command=ButtonClick|Player=" + player + "|Button=Raise|Amount=" + amount);
    } else {
      table.QueueAdd(ParsedCommand(
          CommandRecord("ButtonClick").Text("Player", player).Text("Button", "Raise").Money("Amount", amount)));
    }
    expected.push_back("ButtonClick " + player + " Raise " + amount);
  };
  // Queued while the table thread is held: the ring grows past its first slots.
  for (int i = 0; i < 21; ++i) queue(i);
  table.QueueAdd(ParsedCommand(CommandRecord("ButtonClick").Text("Player", "X").Text("player", "Y")));  // refused: dropped
  table.QueueAdd("Command=ButtonClick|Player=X|Player=Y");  // refused: reported
  go = true;
  ASSERT_TRUE(WaitUntil([&] { return table.Calls().size() == expected.size(); }));
  // Then a few at a time, so the ring's first slot moves round past its end.
  for (int i = 21; i < 60; ++i) {
    queue(i);
    if (i % 4 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return table.Calls().size() == expected.size(); }));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return table.Calls().size() == expected.size(); }));
  EXPECT_EQ(table.Calls(), expected);
  EXPECT_TRUE(log.HasError("refused"));
}

// The table's thread queues its own commands (the bots' clicks) in a ring of its own, which
// starts again at its first slot whenever it empties: commands queued in batches of every size,
// and more queued by handlers while the rest of a batch waits (the ring growing with its first
// command anywhere), run exactly in the order queued.
TEST(RingGame, CommandsTheTableQueuesToItselfRunInTheOrderQueued) {
  TableWorld world;
  std::atomic<bool> finished{false};
  std::vector<std::string> expected;  // written on the table thread, read once finished
  int next = 0;
  auto queue = [&](FixtureTable& t) {
    const std::string player = "P" + std::to_string(next);
    const std::string amount = std::to_string(next) + ".5";
    ++next;
    t.QueueAdd(CommandRecord("ButtonClick").Text("Player", player).Text("Button", "Raise").Money("Amount", amount));
    expected.push_back("ButtonClick " + player + " Raise " + amount);
  };
  FixtureTable table("Own queue", "");
  table.OnClick = [&](FixtureTable& t, const std::string& player) {
    // Every fifth click queues two more behind the commands still waiting.
    if (next < 400 && std::stoi(player.substr(1)) % 5 == 0) {
      queue(t);
      queue(t);
    }
  };
  table.Hand = [&](FixtureTable& t) {
    if (finished.load()) {
      t.Delay(100);
      return;
    }
    for (const int batch : {1, 3, 9, 1, 1, 17, 2, 5, 1, 8, 8, 1, 31, 4, 1, 70, 2}) {
      for (int k = 0; k < batch; ++k) queue(t);
      t.Delay(0);
    }
    finished = true;
  };
  table.StartGame("test");
  ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
  EXPECT_GT(expected.size(), 200u);
  EXPECT_EQ(table.Calls(), expected);
}

TEST(RingGame, TheWaitsFollowTheStatusAndTheGameClock) {
  TableWorld world;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> steps;
  auto note = [&](const std::string& s) {
    std::lock_guard g(m);
    steps.push_back(s);
    cv.notify_all();
  };
  FixtureTable table("Waits", "");
  table.Hand = [&](FixtureTable& t) {
    // A zero delay executes the queue once; a zero-second delay does not.
    t.QueueAdd("Command=ButtonClick|Player=A|Button=1|Amount=0");
    t.DelaySeconds(0);
    note("after DelaySeconds(0): " + std::to_string(t.Calls().size()));
    t.Delay(0);
    note("after Delay(0): " + std::to_string(t.Calls().size()));
    // An hour of table time on a clock a thousand times faster than real time.
    SetClockSpeed(100000);
    const uint64_t start = ClockMs();
    const TDateTime startTime = Now();
    t.DelaySeconds(3600);
    // The time of day moves with it (read from another system clock, so allow it a little less).
    const bool hour = ClockMs() - start >= 3600000 && (Now() - startTime) * kSecondsPerDay >= 3590;
    note(std::string("an hour passed: ") + (hour ? "yes" : "no") + " " + std::to_string(ClockMs() - start) + " " +
         std::to_string((Now() - startTime) * kSecondsPerDay));
    SetClockSpeed(1);
    // Paused inside the hand: commands still run, the hand goes on once resumed.
    note("pausing");
    const bool goOn = t.Delay(600000);
    note(std::string("delay returned ") + (goOn ? "true" : "false"));
    t.Delay(600000);
  };
  table.StartGame("test");
  auto waitStep = [&](const std::string& s) {
    std::unique_lock g(m);
    return cv.wait_for(g, std::chrono::seconds(30), [&] {
      return std::find_if(steps.begin(), steps.end(), [&](const std::string& x) { return x.rfind(s, 0) == 0; }) !=
             steps.end();
    });
  };
  ASSERT_TRUE(waitStep("after DelaySeconds(0): 0"));
  ASSERT_TRUE(waitStep("after Delay(0): 1"));
  ASSERT_TRUE(waitStep("an hour passed: yes")) << ::testing::PrintToString(steps);
  ASSERT_TRUE(waitStep("pausing"));
  table.SetGameStatus(rsPaused);
  table.QueueAdd("Command=ButtonClick|Player=B|Button=2|Amount=0");
  ASSERT_TRUE(WaitUntil([&] { return table.Calls().size() == 2; })) << "a paused table still runs commands";
  // A close request while paused ends the wait with "stop".
  table.StopGameNow("test");
  ASSERT_TRUE(waitStep("delay returned false"));
  ASSERT_TRUE(table.WaitClosed(kLongWaitMs));
}

}  // namespace
