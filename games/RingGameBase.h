#pragma once
// What the player sessions, the lobby and the service know of a cash table. The tables (tables/)
// lie above the sessions, which must still read them and queue commands into them, so the sessions
// see a table only through this base; `TRingGame` implements it. Every member is called by a
// thread that holds the table opened through `RingGameList`.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/DXObject.h"
#include "base/Money.h"
#include "games/CommandRecord.h"
#include "games/RingGameList.h"

class RingGameBase : public DXObject {
 public:
  // Property reads (under the table's shared lock). Perm*: a permission name, empty for everyone.
  virtual std::string GameID() = 0;
  // Whether GameID() is id (a player's packet names its table), without a copy of the name.
  virtual bool IsGame(std::string_view id) { return GameID() == id; }
  virtual TRingStatus GameStatus() = 0;
  virtual bool AutoStart() = 0;
  virtual std::string Password() = 0;
  virtual bool PrivateGame() = 0;
  virtual std::string PermPlay() = 0;
  virtual std::string PermObserve() = 0;
  virtual std::string PermPlayerChat() = 0;
  virtual std::string PermObserverChat() = 0;
  virtual std::string PermVisible() = 0;
  virtual bool PrimaryCurrency() = 0;
  virtual TMoney SmallestChip() = 0;
  virtual int StartCode() = 0;  // 0: no start code
  virtual int StartMin() = 0;   // players needed to start a hand
  virtual std::string TableColorOn() = 0;
  virtual std::string TableColorOff() = 0;
  virtual std::string GraphicID() = 0;
  virtual bool AllowDupeIPs() = 0;
  virtual TMoney CapLimit() = 0;

  // Stores the status under the exclusive lock and wakes the table's thread.
  virtual void SetGameStatus(TRingStatus status) = 0;
  // Moves the status to `to` only from one of `from`, in one step under the lock, so that a close
  // the table's thread or another caller made meanwhile is never overwritten; false when the
  // status was another.
  virtual bool ChangeStatus(std::initializer_list<TRingStatus> from, TRingStatus to) = 0;
  // Opens the table for play (status rsRunning, its thread); the game server uses "*Auto*".
  virtual void StartGame(const std::string& source) = 0;
  // Closes the table at once (status rsCloseNow); the game server uses "*System*".
  virtual void StopGameNow(const std::string& source) = 0;
  // Waits (at most timeoutMs of real time) until a closing table has paid its seats and its thread
  // has ended; true when it has. The game server's stop waits so before the accounts are saved.
  virtual bool WaitClosed(uint32_t timeoutMs) {
    (void)timeoutMs;
    return true;
  }
  // Appends a command record ("Command=" + name, then "|" + key + "=" + value pairs) and wakes the
  // table's thread, which runs it between its own steps.
  virtual void QueueAdd(const std::string& command) = 0;
  // The same for a record a producer in the process built (CommandRecord) and hands over already
  // split: the table runs it as it would run its text, through the same queue and handler. A
  // command that is not Ok is dropped, as an empty text is.
  virtual void QueueAdd(ParsedCommand&& command) {
    if (command.Ok()) QueueAdd(command.Record());
  }
  // The same for a record the producer keeps and refills (a bot's click): copied into the queue.
  virtual void QueueAdd(const CommandRecord& record) { QueueAdd(ParsedCommand(record)); }
  // Whether the table's thread is running a command that a player's session queued. A logout reads
  // it after it ended the session's login (CommandOrigin::End): while it holds, the command may
  // still seat the player or put him on the list, so the logout asks the table to take him off.
  virtual bool SessionCommandRuns() { return false; }

  // 1-based seat of the player (names without regard to case; empty and reserved seats excluded), 0.
  virtual int PlayerToSeat(const std::string& name) = 0;
  // 1-based place in the waiting list, 0 when absent; the language slot stored with the entry.
  virtual int WaitPosition(const std::string& name) = 0;
  virtual int WaitLanguage(const std::string& name) = 0;
  // A seated player came from the same address (never for the loopback addresses).
  virtual bool IsDupeIP(const std::string& ip) = 0;
  virtual bool IsPlayerStraddled(const std::string& name) = 0;
  virtual bool StraddleOk() = 0;
  virtual bool FullTable() = 0;
  virtual int Players() = 0;  // seats that are not empty (reserved ones count)
  virtual bool IsCapGame() = 0;
  virtual std::string CurrentGame() = 0;
  // "holdem", "omaha", "omaha5", "omaha6", "razz", "stud" ("error" for an unknown game).
  virtual std::string ShortType() = 0;
  // "fixed", "pot", "no" or "cap"; empty otherwise.
  virtual std::string ShortLimit() = 0;
  // One letter per game of a mixed rotation ("h", "o", "r", "s"), else empty.
  virtual std::string ShortMix() = 0;
  virtual std::string GetHandNumber() = 0;
  virtual std::string GetStakesBanner() = 0;

  // Prepared packets and rows: the table-state lines of the "Table" packet (no Command line), the
  // "TableInfo" packet in one language slot, the lobby row (Name=Value lines of JSON values), the
  // "PlayerInfo" and "Waiting" packets, and one Name=Value line of chips per seated player.
  virtual std::string GetTablePacket() = 0;
  // Grows with every new state a table builds for its "Table" packet (which it then sends to its
  // viewers): a reader from another thread compares it before and after sending what it read.
  virtual uint64_t TablePacketVersion() { return 0; }
  virtual std::string GetInfoPacket(int lang) = 0;
  virtual std::string GetLobbyPacket(int lang) = 0;
  virtual void SetLobbyPacket() = 0;
  virtual std::string GetPlayerPacket() = 0;
  virtual void SetPlayerPacket() = 0;
  virtual std::string GetWaitPacket() = 0;
  virtual void SetWaitPacket() = 0;
  virtual std::string GetBalancePacket() = 0;
  // Appends one line to the hand being recorded.
  virtual void HandHistory(const std::string& line) = 0;
};
