#pragma once
// One entrant of a tournament run: his chips, seat, hand state, statistics and result. The
// tournament owns these (its player list, then its list of finished players); a table refers to
// them only from its seats and its seating queue and never frees one.
//
// Every field but the name is read and written without a lock of its own: by the thread of the
// table where the player sits or is queued, and by the tournament under the tournament's lock.
// The ones the tournament's packets and lists read from other tables' threads (seat, table, last
// chips, rebuys, add-ons, no-show, sit-out) are atomic.
// The name is fixed at creation, so it is read without a lock too.
#include <array>
#include <atomic>
#include <string>

#include "base/Cards.h"
#include "base/Clock.h"
#include "base/Money.h"
#include "games/CommandOrigin.h"
#include "settings/TPlayerAction.h"

class TTourneyPlayer {
 public:
  TTourneyPlayer(const std::string& APlayer, int ALang) : player_(APlayer), Lang(ALang) {}
  TTourneyPlayer(const TTourneyPlayer&) = delete;
  TTourneyPlayer& operator=(const TTourneyPlayer&) = delete;

  const std::string& Player() const { return player_; }

 private:
  const std::string player_;

 public:
  bool AddOn = false;
  CommandOrigin AddOnOrigin;  // of the command that asked for AddOn (as RebuyOrigin)
  std::atomic<int> AddOnCount{0};
  TPlayerAction Action = paNone;
  int Added = 0;
  int Amount = 0;
  int Avatar = 0;
  std::string AvatarCrc;
  int Bet = 0;
  TMoney Bounties;
  std::string Button;
  THoleCards Cards{};
  int Chips = 0;
  std::string Custom;
  int DisTimeBank = 0;
  bool EndBreak = false;
  int FlopHands = 0;
  int Flops = 0;
  std::string Gender;
  bool HadTurn = false;
  int Hands = 0;
  bool ICMChop = false;
  std::string ICMResponse;
  TMoney ICMShare;
  std::string KO;
  int KOCount = 0;
  int Lang = 0;
  TDateTime LastAction = 0;
  std::atomic<int> LastChips{0};
  int LastPosition = 0;
  std::string Level;
  std::string Location;
  bool Moved = false;
  bool Muck = false;
  std::atomic<bool> NoShow{false};  // also read by the tournament's packets from other tables' threads
  TMoney OwnBounty;
  // His bounty has gone to its winner (or the house) at his bust: no list of the run counts it again.
  bool BountySettled = false;
  TMoney PaidChips;
  bool PaidTicket = false;
  int Place = 0;
  int Pots = 0;
  std::string RealName;
  bool Rebuy = false;
  // Of the command that asked for Rebuy: a purchase asked for by a login that has ended is not made.
  CommandOrigin RebuyOrigin;
  std::atomic<int> RebuyCount{0};
  bool Reconnect = false;
  bool Removed = false;
  bool Resigned = false;
  int Share = 0;
  int LoShare = 0;
  bool Show = false;
  std::string ShowMask;
  bool SitOutNextHand = false;
  std::atomic<TDateTime> SitoutStart{0};  // the same
  std::atomic<int> SeatNum{0};
  std::atomic<int> TableLast{0};
  std::atomic<int> TableNum{0};
  std::string TicketWon;
  int TimeBank = 0;
  std::string Title;
  int Wins = 0;
  TMoney Winnings;
};
