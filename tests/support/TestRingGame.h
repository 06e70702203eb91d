/*
 * Keeps a table's state in public fields and works out the seat and waiting-list answers from them
 * at each call, so a test changes a situation by editing Seats or Waiting directly. Positions go
 * out counted from 1, with 0 for a name that is absent. Commands passed to QueueAdd are stored,
 * not executed, and a test reads them back with QueuedCommands. Packet texts come back as the test
 * set them, because the methods that would rebuild them do nothing.
 */
#pragma once
// A small cash table for the tests of the layers below the tables: it answers every member the
// sessions use from plain fields the test sets, and records the commands queued into it. Tests use
// it only where a real table cannot easily be brought into the state they need.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/RingGameBase.h"

class TestRingGame : public RingGameBase {
 public:
  struct Seat {
    std::string Player;  // empty: a free seat
    // A reserved seat may carry a name. PlayerToSeat and GetBalancePacket then pass it over, while
    // Players, FullTable and IsDupeIP still count it.
    bool Reserved = false;
    std::string IP;
    TMoney Chips;
  };

  explicit TestRingGame(std::string id) : id_(std::move(id)) {}

  std::string GameID() override { return id_; }
  TRingStatus GameStatus() override { return Status; }
  bool AutoStart() override { return AutoStartFlag; }
  std::string Password() override { return PasswordText; }
  bool PrivateGame() override { return Private; }
  // The five permission questions share the one field Perm, so a test cannot allow playing and
  // refuse observing at the same time.
  std::string PermPlay() override { return Perm; }
  std::string PermObserve() override { return Perm; }
  std::string PermPlayerChat() override { return Perm; }
  std::string PermObserverChat() override { return Perm; }
  std::string PermVisible() override { return Perm; }
  bool PrimaryCurrency() override { return Primary; }
  TMoney SmallestChip() override { return TMoney::FromUnits(1); }
  int StartCode() override { return Code; }
  int StartMin() override { return StartMinimum; }
  std::string TableColorOn() override { return ""; }
  std::string TableColorOff() override { return ""; }
  std::string GraphicID() override { return "Table00000000"; }
  bool AllowDupeIPs() override { return true; }
  TMoney CapLimit() override { return Cap; }

  void SetGameStatus(TRingStatus status) override { Status = status; }
  // Moves to the new status only when the current one is listed in from. With Status rsRunning and
  // a list without rsRunning, it returns false and leaves Status alone.
  bool ChangeStatus(std::initializer_list<TRingStatus> from, TRingStatus to) override {
    for (TRingStatus s : from)
      if (s == Status) {
        Status = to;
        return true;
      }
    return false;
  }
  // Starting and stopping only set Status at once; no hand is dealt and the argument is ignored.
  void StartGame(const std::string&) override { Status = rsRunning; }
  void StopGameNow(const std::string&) override { Status = rsCloseNow; }
  // The lock lets a thread under test queue commands while the test reads them through
  // QueuedCommands.
  void QueueAdd(const std::string& command) override {
    std::lock_guard g(queueLock_);
    Queued.push_back(command);
  }

  // Gives the seat number counted from 1: a player in Seats[2] is in seat 3. Free seats are
  // skipped before the name is compared, so an empty name finds no seat and gives 0.
  int PlayerToSeat(const std::string& name) override {
    for (size_t i = 0; i < Seats.size(); ++i)
      if (!Seats[i].Reserved && !Seats[i].Player.empty() && SameText(Seats[i].Player, name)) return static_cast<int>(i) + 1;
    return 0;
  }
  int WaitPosition(const std::string& name) override {
    for (size_t i = 0; i < Waiting.size(); ++i)
      if (SameText(Waiting[i], name)) return static_cast<int>(i) + 1;
    return 0;
  }
  int WaitLanguage(const std::string&) override { return 0; }
  // The loopback addresses, IPv4 and the written-out IPv6 form, do not count as duplicates, so
  // several local test clients can sit together. Other addresses are compared as exact text with
  // those of the named seats.
  bool IsDupeIP(const std::string& ip) override {
    if (ip == "127.0.0.1" || ip == "0:0:0:0:0:0:0:1") return false;
    for (const Seat& s : Seats)
      if (!s.Player.empty() && s.IP == ip) return true;
    return false;
  }
  bool IsPlayerStraddled(const std::string& name) override {
    for (const std::string& s : Straddled)
      if (SameText(s, name)) return true;
    return false;
  }
  bool StraddleOk() override { return false; }
  // Full means that each entry of Seats has a name. With the default ten entries that takes ten
  // names; shrinking Seats to two makes two enough.
  bool FullTable() override { return Players() == static_cast<int>(Seats.size()); }
  int Players() override {
    int n = 0;
    for (const Seat& s : Seats)
      if (!s.Player.empty()) ++n;
    return n;
  }
  // CapGame and Cap are set separately; setting an amount in Cap does not turn the cap on here.
  bool IsCapGame() override { return CapGame; }
  std::string CurrentGame() override { return Game; }
  std::string ShortType() override { return "holdem"; }
  std::string ShortLimit() override { return "no"; }
  std::string ShortMix() override { return ""; }
  std::string GetHandNumber() override { return HandNumber; }
  std::string GetStakesBanner() override { return "10/20"; }
  std::string GetTablePacket() override { return TablePacket; }
  std::string GetInfoPacket(int lang) override { return ForLanguage(InfoByLang, InfoPacket, lang); }
  std::string GetLobbyPacket(int lang) override { return ForLanguage(LobbyByLang, LobbyPacket, lang); }
  void SetLobbyPacket() override {}
  std::string GetPlayerPacket() override { return PlayerPacket; }
  void SetPlayerPacket() override {}
  std::string GetWaitPacket() override { return WaitPacket; }
  void SetWaitPacket() override {}
  // Writes one name=chips line, ended by CR LF, for each occupied seat that is not reserved, in
  // seat order. A table without such seats gives an empty text.
  std::string GetBalancePacket() override {
    std::string lines;
    for (const Seat& s : Seats)
      if (!s.Player.empty() && !s.Reserved) lines += s.Player + "=" + MoneyText(s.Chips) + "\r\n";
    return lines;
  }
  void HandHistory(const std::string& line) override { History.push_back(line); }

  // Returns a copy made under the lock, so the caller can walk through it while more commands
  // arrive.
  std::vector<std::string> QueuedCommands() {
    std::lock_guard g(queueLock_);
    return Queued;
  }

  // Set by the test.
  TRingStatus Status = rsRunning;
  bool AutoStartFlag = false;
  std::string PasswordText;
  bool Private = false;
  std::string Perm;
  bool Primary = true;
  std::string Game = "No Limit Hold'em";
  std::string HandNumber = "0";
  std::string TablePacket, InfoPacket, LobbyPacket, PlayerPacket, WaitPacket;
  std::vector<Seat> Seats = std::vector<Seat>(10);
  std::vector<std::string> Waiting;
  std::vector<std::string> History;
  int StartMinimum = 2;
  int Code = 0;  // the start code, 0: none
  bool CapGame = false;
  TMoney Cap;
  std::vector<std::string> Straddled;
  // Per language slot, when set (else the single text above).
  std::array<std::string, 6> InfoByLang{}, LobbyByLang{};

 private:
  // Picks the text for a language slot from 0 to 5 and falls back to the common text when the slot
  // is empty or lang is out of range. With only slot 2 set, lang 2 gets its own text, while lang 3
  // and lang -1 get the common one.
  static std::string ForLanguage(const std::array<std::string, 6>& byLang, const std::string& text, int lang) {
    if (lang >= 0 && lang < 6 && !byLang[static_cast<size_t>(lang)].empty()) return byLang[static_cast<size_t>(lang)];
    return text;
  }

  std::string id_;
  std::mutex queueLock_;
  std::vector<std::string> Queued;
};
