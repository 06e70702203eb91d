#pragma once
// The tournament property table: the one description of a tournament's settings through which the
// console and the API show, edit, import and export tournaments, Tournaments.db stores them, the
// game server checks its auto-start tournaments and the rights catalogue lists their keys. A
// short-lived work object, never shared between threads.
//
// The order of an edit: ResetDefaults (new) or LoadFrom (edit); overwrite the values sent (by stored
// key, grid or API name); Validate; on an empty result SaveTo the tournament and SaveToDB.
//
// Three lists name the same properties: PropertyList (the 75 stored settings by stored key, in the
// order of the stored JSON object), GridList (the console's 76 columns) and APIList (the API's 76
// fields). Status is second in the last two only; LoadFrom fills it from the tournament's state.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tournaments/TTrnyProp.h"

class TTournament;

using TTrnyPropList = std::vector<std::pair<std::string, TTrnyProp*>>;

class TTrnySettings {
 public:
  TTrnySettings();
  TTrnySettings(const TTrnySettings&) = delete;
  TTrnySettings& operator=(const TTrnySettings&) = delete;

  // Value := Default for every stored setting (Status keeps its text).
  void ResetDefaults();
  // The message of the first rule the values break; empty when none. VStrict also checks that the
  // table graphic files exist.
  std::string Validate(bool VStrict);
  // Writes every stored setting into the tournament's properties in list order, converting the
  // texts. An integer setting that is not a number raises std::invalid_argument, and the settings
  // after it are not written.
  void SaveTo(TTournament& TGame);
  // Reads the tournament's settings into the texts, and Status.
  void LoadFrom(TTournament& TGame);
  // The stored row: one flat JSON object of the stored keys in PropertyList order, every value a
  // JSON string, no blanks.
  std::string SettingsJson() const;
  // Stores the row into Tournaments.db (insert or replace); false when that failed.
  bool SaveToDB();

  // The property of that name in the list (without regard to case), or null.
  static TTrnyProp* Find(const TTrnyPropList& list, std::string_view name);

  TTrnyPropList PropertyList, GridList, APIList;

  TTrnyProp GameID, Creator, Description, AutoStart, GameType, MixedList, Shootout, Password, PrivateGame,
      PermVisible, PermRegister, PermUnregister, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn,
      Seats, MaxEntrants, StartFull, StartOnDemand, StartNow, StartCode, StartTime, StartTimeHold, RegMinutes,
      LateRegMinutes, LatePenalty, MinPlayers, RecurMinutes, ResetSeconds, MaxRuns, NoShowMinutes,
      PrimaryCurrency, BuyIn, Bounty, PKOBounty, EntryFee, Ticket, TicketRequired, TicketFunded, PrizeBonus,
      MultiplyBonus, StartingChips, BonusTicket, AddOnChips, TurnClock, TurnWarning, BankClock, BankSync,
      BankReset, DisconBank, LevelDuration, RebuyLevels, RebuyThreshold, MaxRebuys, RebuyCost, RebuyFee,
      MaxReentries, CanResign, BreakTime, BreakInterval, BreakSync, AutoChop, PlayerChopMax, BringInPercent,
      Blinds, Payout, PayoutFractions, PayoutTickets, UnregLogout, Status, TableGraphic, TableGraphicFinal,
      TableColorOn, TableColorOff, Note;
};

// The 32 games a tournament plays (no Cap Limit forms), "|"-separated: the pick list of MixedList;
// GameType's is the same followed by "|Mixed".
const std::string& TournamentGamesPickList();

// Two checks of Validate. A blind schedule with a level whose ante is 0 (or no level at all).
bool HasZeroAnte(const std::string& Blinds);
