#pragma once
// The cash-table property table: the one description of a cash table's settings through which the
// console and the API show, edit, import and export tables, RingGames.db stores them and the rights
// catalogue lists their keys. A short-lived work object, never shared between threads.
//
// The order of an edit: ResetDefaults (new) or LoadFrom (edit); overwrite the values sent (by stored
// key or API name); Validate; on an empty result SaveTo the table and SaveToDB.
//
// Three lists name the same properties: PropertyList (the 49 stored settings by stored key, in the
// order of the stored JSON object), GridList (the console's 49 columns) and APIList (the API's 50
// fields). Status is in the last two only; LoadFrom fills it from the table's state.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/TRingProp.h"

class TRingGame;

using TRingPropList = std::vector<std::pair<std::string, TRingProp*>>;

class TRingSettings {
 public:
  TRingSettings();
  TRingSettings(const TRingSettings&) = delete;
  TRingSettings& operator=(const TRingSettings&) = delete;

  // Value := Default for every stored setting (Status keeps its text).
  void ResetDefaults();
  // The first rule broken, its message; empty when none. VStrict also checks that the table graphic
  // file exists.
  std::string Validate(bool VStrict);
  // Writes every stored setting into the table's properties, converting the texts. An integer
  // setting that is not a number raises std::invalid_argument (the table is then half written).
  void SaveTo(TRingGame& RGame);
  // Reads the table's properties into the texts, and Status.
  void LoadFrom(TRingGame& RGame);
  // The stored row: one flat JSON object of the stored keys in PropertyList order, every value a
  // JSON string, no blanks.
  std::string SettingsJson() const;
  // Stores the row into RingGames.db (insert or replace); false when that failed.
  bool SaveToDB();

  // The property of that name in the list (without regard to case), or null.
  static TRingProp* Find(const TRingPropList& list, std::string_view name);

  // The rake text's shortest form: the nine amounts from 2 players up, each as money text, joined by
  // ", ", repeats of the last amount at the end written once ("5, 4, 3").
  static std::string RakeText(const std::vector<std::string>& amounts);

  TRingPropList PropertyList, GridList, APIList;

  TRingProp GameID, Creator, Description, AutoStart, GameType, MixedList, MixedHands, Password, PrivateGame,
      PermVisible, PermPlay, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn, Seats, StartMin,
      StartCode, PrimaryCurrency, SmallestChip, BuyInMin, BuyInMax, BuyInDef, CapLimit, RakePercent, RakeCap,
      TurnClock, TurnWarning, BankClock, BankSync, BankReset, DisconBank, SmallBlind, BigBlind, AllowStraddle,
      SmallBet, BigBet, Ante, AnteAll, BringIn, AllowDupeIPs, RatholeMinutes, RunItTwice, SitoutMinutes,
      SitoutRelaxed, Status, TableGraphic, TableColorOn, TableColorOff, Note;

 private:
  std::string ValidateGroupA();
  std::string ValidateGroupB(bool VStrict);
};

// The pick lists of the table: the 42 single games, those and the two mixed forms, the chips.
const std::string& RingGamesPickList();
const std::string& RingGamesAndMixesPickList();
const std::string& RingChipsPickList();
