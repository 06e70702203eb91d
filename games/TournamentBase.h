#pragma once
// What the player sessions, the lobby and the service know of a tournament (`TTournament`
// implements it). Every member is called by a thread that holds the tournament opened through
// `TournamentList`.
#include <cstdint>
#include <string>

#include "base/DXObject.h"
#include "base/Money.h"
#include "games/CommandOrigin.h"
#include "games/TournamentList.h"

class TourneyTableBase;

class TournamentBase : public DXObject {
 public:
  // Property reads (shared lock). StartTime "YYYY-MM-DD HH:MM" ("0000-00-00 00:00" for none).
  virtual std::string GameID() = 0;
  virtual TTrnyStatus GameStatus() = 0;
  virtual bool AutoStart() = 0;
  virtual std::string StartTime() = 0;
  virtual int StartTimeHold() = 0;  // minutes the start decision waits after StartTime
  virtual int RegMinutes() = 0;
  virtual int MinPlayers() = 0;
  virtual int RecurMinutes() = 0;
  virtual bool PreRegPeriod() = 0;
  virtual std::string Password() = 0;
  virtual bool PrivateGame() = 0;
  virtual std::string PermRegister() = 0;
  virtual std::string PermUnregister() = 0;
  virtual std::string PermObserve() = 0;
  virtual std::string PermPlayerChat() = 0;
  virtual std::string PermObserverChat() = 0;
  virtual std::string PermVisible() = 0;
  virtual bool PrimaryCurrency() = 0;
  virtual TMoney BuyIn() = 0;  // without the entry fee; 0 for a freeroll
  virtual TMoney EntryFee() = 0;
  virtual TMoney RebuyCost() = 0;
  virtual TMoney RebuyFee() = 0;
  virtual int RebuyLevels() = 0;  // 0: no rebuys
  virtual bool RebuyPeriod() = 0;
  virtual bool AddOnPeriod() = 0;
  virtual bool CanResign() = 0;
  virtual std::string Ticket() = 0;
  virtual bool TicketRequired() = 0;
  virtual bool TicketFunded() = 0;
  virtual int StartCode() = 0;
  virtual std::string TableColorOn() = 0;
  virtual std::string TableColorOff() = 0;
  virtual bool UnregLogout() = 0;

  // Property writes (exclusive lock).
  virtual void SetPreRegPeriod(bool value) = 0;
  virtual int StartMinutes() = 0;
  virtual void SetStartMinutes(int minutes) = 0;
  virtual void SetStopReset(bool value) = 0;
  virtual void SetStartReason(TStartReason reason) = 0;

  virtual void StartGame(const std::string& source) = 0;  // "*Auto*" from auto-start
  virtual void StopGame(const std::string& source) = 0;   // "*System*" from the game server
  // Waits (at most timeoutMs of real time) until a tournament told to stop has closed; true when it
  // has. The game server's stop waits so before the accounts are saved.
  virtual bool WaitClosed(uint32_t timeoutMs) {
    (void)timeoutMs;
    return true;
  }
  virtual void UnregisterPlayers() = 0;
  virtual void SetNextStartTime() = 0;
  virtual void TimerCallback(const std::string& timerName, int count) = 0;
  // Appends a command record to the tournament's queue and wakes its thread.
  virtual void QueueAdd(const std::string& command) = 0;
  // The same for a record a player's session queued: dropped unqueued once his login has ended.
  virtual void QueueAdd(const std::string& command, const CommandOrigin& origin) {
    (void)origin;
    QueueAdd(command);
  }
  // As RingGameBase::SessionCommandRuns.
  virtual bool SessionCommandRuns() { return false; }

  virtual int WaitPosition(const std::string& name) = 0;  // 1 + index among the registered, 0
  virtual int WaitLanguage(const std::string& name) = 0;
  virtual int WaitCount() = 0;
  virtual bool PlayerPaid(const std::string& name) = 0;
  // With tableNum > 0: tableNum when the player sits there, else 0; with 0: the first table where
  // the player sits, else 0. The caller keeps tableNum within 0 .. GetTableCount().
  virtual int IsSeated(const std::string& name, int tableNum) = 0;
  virtual std::string SeatedTable(const std::string& name) = 0;
  // Null below 1 or above the table count.
  virtual TourneyTableBase* GetTable(int tableNum) = 0;
  virtual int GetTableCount() = 0;
  virtual int TablesRemaining() = 0;
  virtual int PlayersRemaining() = 0;
  virtual std::string PlayerCounts() = 0;  // JSON array of numbers, e.g. [9,8]
  virtual bool IsSitnGo() = 0;
  virtual bool PreRegistration() = 0;
  virtual std::string ShortMix() = 0;

  // Prepared packets and rows, as for cash tables; an empty table name gives the tournament's info.
  virtual std::string GetInfoPacket(const std::string& table, int lang) = 0;
  virtual std::string GetLobbyPacket(int lang) = 0;
  virtual void SetLobbyPacket() = 0;
  virtual std::string GetPlayerPacket() = 0;
  virtual std::string GetWaitPacket() = 0;
  virtual void SetPlayerPacket() = 0;
  virtual void SetWaitPacket() = 0;
};
