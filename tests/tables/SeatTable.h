#pragma once
// A cash table running its own thread for the seat tests: commands go through its queue, Run waits
// until the record and the steps after the drain (the offer of free seats, the chip additions) are
// done, and OnThread runs test code on the table's thread between commands. Beside it the money
// of one test: accounts in AccountList, the house balances, the data folder and callbacks, with
// the conservation checks every test makes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/RingGameList.h"
#include "log/TCallbackManager.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/TempDir.h"
#include "base/DXObjectList.h"
#include "tables/TRingGame.h"

class SeatTable : public TRingGame {
 public:
  using TRingGame::TRingGame;
  ~SeatTable() override { Close(); }

  // Queues the record and waits until it and the drain's last steps have run.
  void Run(const std::string& record) {
    if (!record.empty()) QueueAdd(record);
    Sync();
  }
  // Runs fn on the table's thread and waits for it.
  void OnThread(std::function<void(SeatTable&)> fn) {
    {
      std::lock_guard g(fnLock_);
      fn_ = std::move(fn);
    }
    QueueAdd("Command=ButtonClick|Player=*test*|Button=run|Amount=0");
    Sync();
  }
  // Holds the table's thread between two commands until Release: what is queued meanwhile waits.
  void Hold() {
    {
      std::lock_guard g(holdLock_);
      held_ = true;
      holding_ = false;
    }
    {
      std::lock_guard g(fnLock_);
      fn_ = [this](SeatTable&) {
        std::unique_lock g(holdLock_);
        holding_ = true;
        holdChanged_.notify_all();
        holdChanged_.wait(g, [this] { return !held_; });
      };
    }
    QueueAdd("Command=ButtonClick|Player=*test*|Button=run|Amount=0");
    std::unique_lock g(holdLock_);
    ASSERT_TRUE(holdChanged_.wait_for(g, std::chrono::seconds(60), [this] { return holding_; }))
        << "the table's thread did not come to the hold";
  }
  // Lets the held thread go on and waits until it has run what was queued meanwhile.
  void Release() {
    {
      std::lock_guard g(holdLock_);
      held_ = false;
    }
    holdChanged_.notify_all();
    Sync();
  }
  // The state packet as the table's thread reads it (other threads read the last one it built).
  std::string StateOnThread() {
    std::string state;
    OnThread([&](SeatTable& t) { state = t.GetTablePacket(); });
    return state;
  }
  // Waits until the hand flow's pass (the expiry of seats) has run twice more.
  void Passes() {
    const int start = passes_.load();
    WaitFor([&] { return passes_.load() >= start + 2; });
  }
  void Close() {
    StopGameNow("test");
    EXPECT_TRUE(WaitClosed(60000));
  }
  TRingGameSeat SeatCopy(int i) {
    TReadGuard g(Lock);
    return Seat[i];
  }
  std::vector<std::string> WaitingCopy() {
    TReadGuard g(Lock);
    return Waiting;
  }

  static void WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the table did not get there";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // What a close would pay each player now (the table thread works it out).
  std::map<std::string, TMoney> ClosePayouts() {
    std::map<std::string, TMoney> pay;
    OnThread([&](SeatTable& t) {
      for (int i = 1; i <= t.Seats(); ++i)
        if (!t.Seat[i].Player.empty()) pay[t.Seat[i].Player] += t.CloseStake(t.Seat[i]);
      std::set<std::string, TextLess> gone;
      for (int i = 1; i <= 10; ++i)
        if (!t.Vacated[i].Player.empty() && t.HandInPlay) gone.insert(t.Vacated[i].Player);
      for (const std::string& p : gone) pay[p] += t.VacatedStake(p);
    });
    return pay;
  }

  using TRingGame::ProcessUnseatPlayer;
  using TRingGame::Waiting;

 protected:
  // The seat tests keep the table between hands: nobody answers a turn here.
  void PlayHand() override {
    IdlePass();
    ++passes_;
  }
  void ProcessButtonClick(const std::string& player, const std::string& button, const std::string& amount) override {
    if (player == "*test*" && button == "run") {
      std::function<void(SeatTable&)> fn;
      {
        std::lock_guard g(fnLock_);
        fn.swap(fn_);
      }
      if (fn) fn(*this);
      // Test code writes the seats directly, past the paths that mark a rebuy as possibly due.
      MarkAddChipsDue();
      return;
    }
    if (player == "*test*" && button == "sync") {
      marker_ = TextToInt(amount, 0);
      return;
    }
    TRingGame::ProcessButtonClick(player, button, amount);
  }
  void ApplyAddedChips() override {
    TRingGame::ApplyAddedChips();
    done_.store(marker_);
  }

 private:
  void Sync() {
    const int n = ++next_;
    QueueAdd("Command=ButtonClick|Player=*test*|Button=sync|Amount=" + std::to_string(n));
    WaitFor([&] { return done_.load() >= n; });
  }
  std::mutex fnLock_;
  std::function<void(SeatTable&)> fn_;
  std::mutex holdLock_;
  std::condition_variable holdChanged_;
  bool held_ = false, holding_ = false;
  int next_ = 0;
  int marker_ = 0;  // table thread
  std::atomic<int> done_{0};
  std::atomic<int> passes_{0};
};

// The money of one test, in the primary currency.
class MoneyWorld {
 public:
  MoneyWorld() {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackRingGameLeave, SysVars::CallbackRingGameWait,
                       SysVars::CallbackRingGameJoin})
      v->SetsValue("Yes");
    SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
    SysVars::CrashRecovery->SetsValue("Yes");
    SysVars::InviteSeconds->SetsValue("30");
    CallbackManager->Clear();
    std::string c, k;
    while (RingGameUpdates->QueueNext(c, k)) {
    }
  }
  // A fast game clock: every pause of the flow passes at once. A seat's reservation still lasts
  // about ten real seconds, so a thread preempted between a seat request and its buy-in (a loaded
  // machine, thousands of game seconds a real millisecond) does not lose the seat.
  void FastClock(double speed) {
    SetClockSpeed(speed);
    SysVars::InviteSeconds->SetsValue(std::to_string(static_cast<long long>(speed * 10)));
  }
  ~MoneyWorld() {
    for (TSysVar* v : {SysVars::CallbackEnable, SysVars::CallbackRingGameLeave, SysVars::CallbackRingGameWait,
                       SysVars::CallbackRingGameJoin, SysVars::CallbackURL, SysVars::CrashRecovery,
                       SysVars::InviteSeconds, SysVars::BalanceNegative})
      v->SetDefault();
    CallbackManager->Clear();
    RingGameList->Clear(true);
    PlayerSessions->Clear(true);
    AccountList->Clear(true);
    GlobalVar->SetDataFolder("");
    UnfreezeClock();
    SetClockSpeed(1);
  }

  void AddAccount(const std::string& player, TMoney balance) {
    auto* account = new TAccountData(player);
    account->LoadBalance(balance);
    AccountList->AddKeyObject(player, account);
  }
  void AddAccount(const std::string& player, int64_t balance) { AddAccount(player, TMoney::FromUnits(balance)); }
  // A logged-in session of the player without a connection; the test reads its queue.
  TPlayerSession* AddSession(const std::string& player, const std::string& ip = "10.0.0.1") {
    const std::string id = "S-" + player + "-" + ip;
    auto* s = new TPlayerSession(nullptr, id, ip, "");
    s->SetPlayer(player);
    EXPECT_TRUE(PlayerSessions->AddKeyObject(id, s));
    return s;
  }
  static std::vector<std::string> Drain(TPlayerSession* s) {
    std::vector<std::string> out;
    for (std::string t = s->QueueNext(); !t.empty(); t = s->QueueNext()) out.push_back(t);
    return out;
  }
  static std::string Find(const std::vector<std::string>& packets, const std::string& command) {
    for (const std::string& p : packets)
      if (p.find("\"Command\":\"" + command + "\"") != std::string::npos) return p;
    return std::string();
  }

  TMoney Balance(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a ? a->Balance() : TMoney();
  }
  TMoney Ring() { return HouseAccounts->RingBalance(); }
  // The ring balance's change since Start.
  TMoney RingChange() { return Ring() - ring_; }
  TMoney Total() {
    TMoney sum;
    for (const std::string& key : AccountList->GetKeys()) sum += Balance(key);
    for (THouseAccount h : {THouseAccount::Master, THouseAccount::Ring, THouseAccount::Rake, THouseAccount::Tourney,
                            THouseAccount::Fee})
      sum += HouseAccounts->Balance(h, true);
    return sum;
  }
  // The chips of the table's seats, from its balance lines.
  static std::map<std::string, TMoney> TableChips(TRingGame& t) {
    std::map<std::string, TMoney> chips;
    for (const std::string& line : SplitText(t.GetBalancePacket(), "\r\n"))
      if (!line.empty()) chips[line.substr(0, line.find('='))] = TextToMoney(line.substr(line.find('=') + 1), TMoney());
    return chips;
  }
  // The crash file as player -> amount (empty when there is none).
  static std::map<std::string, TMoney> CrashLines(TRingGame& t) {
    std::map<std::string, TMoney> lines;
    std::string text = ReadFileBytes(t.CrashFile());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
    for (const std::string& line : SplitText(text, "\r\n"))
      if (!line.empty()) lines[line.substr(0, line.find('='))] = TextToMoney(line.substr(line.find('=') + 1), TMoney());
    return lines;
  }
  // Nothing created or lost: every account plus every house balance as at the start, the house's
  // ring balance holds exactly the chips on the table, and (between hands) the crash file holds
  // exactly each seat's chips.
  void Check(TRingGame& t, const std::string& where) {
    EXPECT_EQ(Total(), start_) << where;
    TMoney onTable;
    std::map<std::string, TMoney> expected;
    for (const auto& [player, chips] : TableChips(t)) {
      onTable += chips;
      if (!chips.IsZero()) expected[player] = chips;
    }
    EXPECT_EQ(Ring() - ring_, onTable) << where;
    EXPECT_EQ(CrashLines(t), expected) << where;
  }
  // The same at any moment, also during a hand: the ring balance holds what a close would pay, and
  // the crash file says exactly that.
  void CheckClose(SeatTable& t, const std::string& where) {
    EXPECT_EQ(Total(), start_) << where;
    TMoney owed;
    std::map<std::string, TMoney> expected;
    for (const auto& [player, amount] : t.ClosePayouts()) {
      owed += amount;
      if (!amount.IsZero()) expected[player] = amount;
    }
    EXPECT_EQ(Ring() - ring_, owed) << where;
    EXPECT_EQ(CrashLines(t), expected) << where;
  }
  TMoney StartTotal() const { return start_; }
  // Between hands: each seated player's chips, as the crash file must hold them (table thread).
  static std::map<std::string, TMoney> ChipsOf(TRingGame& t) {
    std::map<std::string, TMoney> chips;
    for (int i = 1; i <= 10; ++i)
      if (!t.Seat[i].Player.empty() && !t.Seat[i].Chips.IsZero()) chips[t.Seat[i].Player] += t.Seat[i].Chips;
    return chips;
  }
  void Start() {
    start_ = Total();
    ring_ = Ring();
  }
  std::vector<std::string> Callbacks() {
    std::vector<std::string> out;
    std::string record;
    while (CallbackManager->QueueNext(record)) out.push_back(record.substr(0, record.find("\rTime=")));
    return out;
  }
  std::string Folder() const { return dir_.path() + "/"; }

 private:
  TempDir dir_;
  TMoney start_, ring_;
};

// A started primary-currency table in RingGameList (so the packet builders find it).
inline SeatTable* OpenSeatTable(const std::string& id, const std::function<void(SeatTable&)>& setUp = {}) {
  auto* t = new SeatTable(id, "");
  t->SetPrimaryCurrency(true);
  t->SetBuyInMin(TMoney::FromUnits(100));
  t->SetBuyInMax(TMoney::FromUnits(400));
  t->SetBuyInDef(TMoney::FromUnits(200));
  t->SetSeats(6);
  if (setUp) setUp(*t);
  RingGameList->AddKeyObject(id, t);
  t->StartGame("test");
  return t;
}

// Closes the table (paying its seats) and takes it out of RingGameList at the end of a test,
// before the money world goes.
struct TableHold {
  SeatTable* t;
  explicit TableHold(SeatTable* table) : t(table) {}
  ~TableHold() {
    const std::string id = t->GameID();
    t->Close();
    RingGameList->RemoveKey(id);
  }
  SeatTable* operator->() const { return t; }
  SeatTable& operator*() const { return *t; }
};
