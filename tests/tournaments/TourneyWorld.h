#pragma once
// The world of one registration test: a data folder with crash recovery on, accounts in AccountList
// (in memory), the house balances, the callbacks, sessions whose packets the test reads, and
// tournaments online with their own threads. Commands go through the queue; Run waits until the
// tournament's thread has finished them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/DXObject.h"
#include "base/Json.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "games/TournamentList.h"
#include "log/TCallbackManager.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

// A tournament that records every status it is given (one entry per change) and plays at tables
// whose hands the test may hold up: a table whose number is in Slow plays a hand that lasts until
// the test releases it (or the table must stop).
class RecordingTournament : public TTournament {
 public:
  using TTournament::TTournament;
  // Its tables play hands that read it: they end (held or stuck hands let go) before it goes.
  ~RecordingTournament() override {
    Release = true;
    Shutdown();
  }
  void SetGameStatus(TTrnyStatus v) override {
    {
      std::lock_guard<std::mutex> g(recordLock_);
      if (statuses_.empty() || statuses_.back() != v) statuses_.push_back(v);
    }
    TTournament::SetGameStatus(v);
  }
  std::vector<TTrnyStatus> Statuses() {
    std::lock_guard<std::mutex> g(recordLock_);
    return statuses_;
  }
  // The command records queued at its tables.
  std::vector<std::string> TableCommands() {
    std::lock_guard<std::mutex> g(recordLock_);
    return commands_;
  }
  // Tables whose hand waits for Release; a table in Throw throws from its hand; no table of the
  // number NoTable can be made.
  // A table in Stuck does not end its hand when told to stop, only on Release; the end of a run
  // waits CloseMs for each table.
  std::atomic<int> Slow{0}, Throw{0}, NoTable{0}, Stuck{0};
  std::atomic<int> StuckNow{0};  // the table that is in its stuck hand
  std::atomic<int> SlowNow{0};   // the table that is in its slow hand
  std::atomic<uint32_t> CloseMs{10000};
  std::atomic<bool> Release{false};
  std::atomic<int> HandsStarted{0};

 protected:
  class HeldTable : public TTourneyTable {
   public:
    HeldTable(RecordingTournament& owner, int n) : TTourneyTable(owner, n), owner_(owner) {}
    // The thread plays this class's hand: it ends before this part of the object goes.
    ~HeldTable() override {
      StopThread();
      JoinThread(60000);
    }

    // Every command record the sessions queue at the table, then the table's own queue.
    void QueueAdd(const std::string& command) override {
      {
        std::lock_guard<std::mutex> g(owner_.recordLock_);
        owner_.commands_.push_back(command);
      }
      TTourneyTable::QueueAdd(command);
    }
    void QueueAdd(ParsedCommand&& command) override {
      {
        std::lock_guard<std::mutex> g(owner_.recordLock_);
        owner_.commands_.push_back(command.Record());
      }
      TTourneyTable::QueueAdd(std::move(command));
    }

   protected:
    void PlayDeal() override {
      ++owner_.HandsStarted;
      if (owner_.Throw.load() == TableNum()) throw std::runtime_error("a card fell off the table");
      while (owner_.Slow.load() == TableNum() && !owner_.Release.load() && !Closing()) {
        owner_.SlowNow = TableNum();
        WaitCommandReal(1);
      }
      while (owner_.Stuck.load() == TableNum() && !owner_.Release.load()) {
        owner_.StuckNow = TableNum();
        WaitCommandReal(1);
      }
      WaitCommandReal(1);
    }

   private:
    RecordingTournament& owner_;
  };
  uint32_t TableCloseMs() override { return CloseMs.load(); }
  std::unique_ptr<TTourneyTable> MakeTable(int n) override {
    if (NoTable.load() == n) throw std::runtime_error("no room for table " + std::to_string(n));
    return std::make_unique<HeldTable>(*this, n);
  }

 private:
  std::mutex recordLock_;
  std::vector<TTrnyStatus> statuses_;
  std::vector<std::string> commands_;
};

class TourneyWorld {
 public:
  TourneyWorld() {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    for (TSysVar* v : Switches()) v->SetsValue("Yes");
    SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
    CallbackManager->Clear();
  }
  ~TourneyWorld() {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> base(TournamentList->GetKeyObject(key));
      auto* t = dynamic_cast<TTournament*>(base.get());
      if (!t) continue;
      t->StopGame("test");
      EXPECT_TRUE(t->WaitClosed(60000));
    }
    // A thread in its last step (after WaitClosed) frees its tournament itself.
    TournamentList->Clear(false);
    for (TSysVar* v : Switches()) v->SetDefault();
    SysVars::CallbackURL->SetDefault();
    SysVars::BalanceNegative->SetDefault();
    CallbackManager->Clear();
    PlayerSessions->Clear(true);
    AccountList->Clear(true);
    GlobalVar->SetDataFolder("");
  }

  // A tournament online (its thread running) with the defaults, a buy-in of 10 + 1 and the values
  // given; T is TTournament or a test's own kind of it.
  template <class T = TTournament>
  T* Online(const std::string& id, const std::vector<std::pair<std::string, std::string>>& values = {}) {
    TTrnySettings s;
    s.GameID.Value = id;
    s.BuyIn.Value = "10";
    s.EntryFee.Value = "1";
    for (const auto& [key, value] : values) TTrnySettings::Find(s.PropertyList, key)->Value = value;
    EXPECT_EQ(s.Validate(true), "") << id;
    auto* t = new T(id, "test");
    s.SaveTo(*t);
    t->UpdatePackets();
    EXPECT_TRUE(TournamentList->AddKeyObject(id, t));
    t->StartGame("test");
    EXPECT_EQ(t->GameStatus(), tsRegistering);
    return t;
  }

  // Queues the records and waits until the tournament's thread has finished them.
  static void Run(TTournament* t, const std::vector<std::string>& records) {
    const uint64_t target = t->CommandsDone() + records.size();
    for (const std::string& r : records) t->QueueAdd(r);
    WaitFor([&] { return t->CommandsDone() >= target; });
  }
  static void Run(TTournament* t, const std::string& record) { Run(t, std::vector<std::string>{record}); }
  static void Run(TTournament* t, const char* record) { Run(t, std::string(record)); }

  static void WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the tournament did not get there";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void AddAccount(const std::string& player, int64_t balance, const std::string& tickets = "") {
    auto* account = new TAccountData(player);
    account->LoadBalance(TMoney::FromUnits(balance));
    account->SetTickets(tickets);
    ASSERT_TRUE(AccountList->AddKeyObject(player, account));
  }
  // A logged-in session of the player without a connection; the test reads its queue.
  TPlayerSession* AddSession(const std::string& player) {
    const std::string id = "S-" + player;
    auto* s = new TPlayerSession(nullptr, id, "10.0.0.1", "");
    s->SetPlayer(player);
    EXPECT_TRUE(PlayerSessions->AddKeyObject(id, s));
    return s;
  }
  // The "Text" of every Message packet queued on the session, the queue emptied.
  static std::vector<std::string> Messages(TPlayerSession* s) {
    std::vector<std::string> texts;
    for (std::string json = s->QueueNext(); !json.empty(); json = s->QueueNext()) {
      const TPacket p = ParseJsonObject(json);
      if (p.Value("Command") == "Message") texts.push_back(p.Value("Text"));
    }
    return texts;
  }
  static std::vector<std::string> Callbacks() {
    std::vector<std::string> out;
    std::string record;
    while (CallbackManager->QueueNext(record)) out.push_back(record.substr(0, record.find("\rTime=")));
    return out;
  }

  static TMoney Balance(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a ? a->Balance() : TMoney();
  }
  static TMoney Fees(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a ? a->TFees() : TMoney();
  }
  static int Tickets(const std::string& player, const std::string& ticket) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a ? a->HasTicket(ticket) : 0;
  }
  // Every balance of the primary currency, players and house.
  static TMoney Total() {
    TMoney sum;
    for (const std::string& key : AccountList->GetKeys()) sum += Balance(key);
    for (THouseAccount h : {THouseAccount::Master, THouseAccount::Ring, THouseAccount::Rake, THouseAccount::Tourney,
                            THouseAccount::Fee})
      sum += HouseAccounts->Balance(h, true);
    return sum;
  }
  // The TReg file's lines, without the byte-order mark ("" when there is none).
  static std::string CrashText(TTournament* t) {
    std::string text = ReadFileBytes(t->CrashRegFile());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
    return text;
  }
  std::string Folder() const { return dir_.path() + "/"; }

 private:
  static std::vector<TSysVar*> Switches() {
    return {SysVars::CallbackEnable, SysVars::CallbackTourneyRegister, SysVars::CallbackTourneyUnregister,
            SysVars::CrashRecovery};
  }
  TempDir dir_;
};
