/*
 * Models a tournament as a list of registered names plus a list of tables, and derives positions,
 * counts and seating from these two at each call. Registering and seating are independent: a test
 * fills Registered for the first and the Seated list of a table from AddTable for the second.
 * Calls that a clock or a session would make to drive the tournament leave a trace in a status, a
 * flag, a counter or a list, which the test checks afterwards. Queued commands are kept under a
 * lock and are not carried out.
 */
#pragma once
// A small tournament for the tests of the layers below the tournaments: it answers every member
// the sessions and the service use from plain fields the test sets, and records the commands
// queued into it. Tests use it only where a real tournament cannot easily be brought into the
// state they need.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/TournamentBase.h"
#include "support/TestTourneyTable.h"

class TestTournament : public TournamentBase {
 public:
  explicit TestTournament(std::string id) : id_(std::move(id)) {}

  std::string GameID() override { return id_; }
  TTrnyStatus GameStatus() override { return Status; }
  bool AutoStart() override { return AutoStartFlag; }
  std::string StartTime() override { return Start; }
  int StartTimeHold() override { return Hold; }
  int RegMinutes() override { return RegMins; }
  int MinPlayers() override { return MinPlayerCount; }
  int RecurMinutes() override { return Recur; }
  // Answers from PreReg, which SetPreRegPeriod changes; PreRegistration answers from the separate
  // field PreRegNow, so a test that needs both must set both.
  bool PreRegPeriod() override { return PreReg; }
  std::string Password() override { return PasswordText; }
  bool PrivateGame() override { return Private; }
  // All six permission questions are answered from the single field Perm.
  std::string PermRegister() override { return Perm; }
  std::string PermUnregister() override { return Perm; }
  std::string PermObserve() override { return Perm; }
  std::string PermPlayerChat() override { return Perm; }
  std::string PermObserverChat() override { return Perm; }
  std::string PermVisible() override { return Perm; }
  bool PrimaryCurrency() override { return Primary; }
  TMoney BuyIn() override { return BuyInAmount; }
  TMoney EntryFee() override { return Fee; }
  TMoney RebuyCost() override { return TMoney(); }
  TMoney RebuyFee() override { return TMoney(); }
  int RebuyLevels() override { return 0; }
  bool RebuyPeriod() override { return false; }
  bool AddOnPeriod() override { return false; }
  bool CanResign() override { return Resign; }
  std::string Ticket() override { return ""; }
  bool TicketRequired() override { return false; }
  bool TicketFunded() override { return false; }
  int StartCode() override { return 0; }
  std::string TableColorOn() override { return ""; }
  std::string TableColorOff() override { return ""; }
  bool UnregLogout() override { return UnregAtLogout; }

  void SetPreRegPeriod(bool value) override { PreReg = value; }
  int StartMinutes() override { return Minutes; }
  void SetStartMinutes(int minutes) override { Minutes = minutes; }
  // Once true was passed, StopResetSet stays true, even if a later call passes false. The test can
  // therefore see that it was set at some point.
  void SetStopReset(bool value) override { StopResetSet = StopResetSet || value; }
  void SetStartReason(TStartReason reason) override { Reason = reason; }

  // Starting puts the status to tsRegistering, not to a running state; a test that needs another
  // status assigns Status itself.
  void StartGame(const std::string&) override { Status = tsRegistering; }
  void StopGame(const std::string&) override { Status = tsClosing; }
  // Empties the registration list only. Unpaid and the seats at the tables stay as they are.
  void UnregisterPlayers() override { Registered.clear(); }
  // Counts the calls and leaves Start unchanged, so the test sees how often a new start time was
  // asked for.
  void SetNextStartTime() override { ++NextStartTimeCalls; }
  // Keeps each call as name=count in the order of arrival; the name x with count 3 is stored as
  // x=3.
  void TimerCallback(const std::string& timerName, int count) override {
    TimerCallbacks.push_back(timerName + "=" + std::to_string(count));
  }
  void QueueAdd(const std::string& command) override {
    std::lock_guard g(queueLock_);
    Queued.push_back(command);
  }

  // The position in Registered counted from 1, ignoring case, or 0 when the name is not
  // registered. PlayerPaid relies on the 0.
  int WaitPosition(const std::string& name) override {
    for (size_t i = 0; i < Registered.size(); ++i)
      if (SameText(Registered[i], name)) return static_cast<int>(i) + 1;
    return 0;
  }
  int WaitLanguage(const std::string&) override { return 0; }
  int WaitCount() override { return static_cast<int>(Registered.size()); }
  // Paid means registered and not listed in Unpaid. A name in neither list is therefore not paid,
  // and a name in Unpaid counts as unpaid even if it is registered.
  bool PlayerPaid(const std::string& name) override {
    for (const std::string& u : Unpaid)
      if (SameText(u, name)) return false;
    return WaitPosition(name) > 0;
  }
  // A positive tableNum must be the number of an existing table, and only that table is searched:
  // 2 looks in Tables[1] and returns 2 or 0. With 0 all tables are searched in order and the first
  // one seating the player wins.
  int IsSeated(const std::string& name, int tableNum) override {
    if (tableNum > 0) return Tables[static_cast<size_t>(tableNum - 1)]->Sits(name) ? tableNum : 0;
    for (size_t i = 0; i < Tables.size(); ++i)
      if (Tables[i]->Sits(name)) return static_cast<int>(i) + 1;
    return 0;
  }
  // Builds the table's name from the tournament id and the number found by IsSeated. For the id
  // Cup and a player at the second table it gives Cup - Table 2; a player without a seat gives an
  // empty text.
  std::string SeatedTable(const std::string& name) override {
    const int n = IsSeated(name, 0);
    return n > 0 ? id_ + " - Table " + IntText(n) : std::string();
  }
  // Table numbers run from 1 to GetTableCount, and others give a null pointer. The table stays
  // owned by Tables, so the caller must not delete it.
  TourneyTableBase* GetTable(int tableNum) override {
    if (tableNum < 1 || tableNum > GetTableCount()) return nullptr;
    return Tables[static_cast<size_t>(tableNum - 1)].get();
  }
  int GetTableCount() override { return static_cast<int>(Tables.size()); }
  // Tables with players.
  int TablesRemaining() override {
    int n = 0;
    for (const auto& t : Tables)
      if (!t->Seated.empty()) ++n;
    return n;
  }
  // Each table lives in its own heap object, so the returned reference stays valid when further
  // tables are added and the vector grows. It ends when the entry is removed from Tables.
  TestTourneyTable& AddTable() {
    Tables.push_back(std::make_unique<TestTourneyTable>());
    return *Tables.back();
  }
  // Everyone in Registered counts as still playing, seated or not; a test knocks a player out by
  // removing the name there.
  int PlayersRemaining() override { return WaitCount(); }
  std::string PlayerCounts() override { return "[]"; }
  bool IsSitnGo() override { return false; }
  bool PreRegistration() override { return PreRegNow; }
  std::string ShortMix() override { return ""; }

  std::string GetInfoPacket(const std::string&, int lang) override { return ForLanguage(InfoByLang, InfoPacket, lang); }
  std::string GetLobbyPacket(int lang) override { return ForLanguage(LobbyByLang, LobbyPacket, lang); }
  // Only counts the requests to rebuild the packet. LobbyPacket keeps the text the test gave it.
  void SetLobbyPacket() override { ++LobbyPacketSets; }
  std::string GetPlayerPacket() override { return PlayerPacket; }
  std::string GetWaitPacket() override { return WaitPacket; }
  void SetPlayerPacket() override {}
  void SetWaitPacket() override {}

  std::vector<std::string> QueuedCommands() {
    std::lock_guard g(queueLock_);
    return Queued;
  }

  // Set by the test.
  TTrnyStatus Status = tsRegistering;
  bool AutoStartFlag = false;
  std::string Start = "0000-00-00 00:00";
  bool PreReg = false;
  std::string PasswordText;
  bool Private = false;
  std::string Perm;
  bool Primary = true;
  TMoney BuyInAmount = TMoney::FromUnits(10);  // 0: a freeroll
  TMoney Fee = TMoney::FromUnits(1);
  bool UnregAtLogout = false;
  bool Resign = true;
  std::vector<std::string> Unpaid;  // registered without having paid yet
  int Minutes = 0;
  TStartReason Reason = srNone;
  int Hold = 0;
  int RegMins = 0;
  int MinPlayerCount = 2;
  int Recur = 0;
  bool PreRegNow = false;
  // What the tournament clock did to it.
  bool StopResetSet = false;
  int NextStartTimeCalls = 0;
  int LobbyPacketSets = 0;
  std::vector<std::string> TimerCallbacks;
  std::vector<std::string> Registered;
  std::string InfoPacket, LobbyPacket, PlayerPacket, WaitPacket;
  std::vector<std::unique_ptr<TestTourneyTable>> Tables;
  // Per language slot, when set (else the single text above).
  std::array<std::string, 6> InfoByLang{}, LobbyByLang{};

 private:
  // Takes the text of slot lang when it lies within 0 to 5 and is not empty, else the common text.
  // A test that does not care about languages thus fills only the common one.
  static std::string ForLanguage(const std::array<std::string, 6>& byLang, const std::string& text, int lang) {
    if (lang >= 0 && lang < 6 && !byLang[static_cast<size_t>(lang)].empty()) return byLang[static_cast<size_t>(lang)];
    return text;
  }

  std::string id_;
  std::mutex queueLock_;
  std::vector<std::string> Queued;
};
