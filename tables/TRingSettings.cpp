/*
 * Keeps the settings of one cash table as editable texts, checks them, and carries them between a
 * TRingGame, the property lists and the database. The constructor gives each property its default
 * and help, then walks one name table to build the stored, grid and API lists, which point at the
 * same members. Validate answers with a message, or with an empty text when nothing is wrong.
 * SaveTo turns the texts into typed values for the game, LoadFrom does the reverse, and SaveToDB
 * writes the texts as JSON. Neither saving path calls Validate, so the caller has to do that first
 * and save only on an empty answer.
 */
#include "tables/TRingSettings.h"

#include <sys/stat.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "base/Json.h"
#include "base/Money.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/GameNames.h"
#include "settings/TRakeArray.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"

namespace {

// Pick lists are single texts with "|" between the choices, the same form JoinNames builds.
const std::string kYesNo = "Yes|No";

// Both ends are included: from 0 to 2 gives three names with two bars between them. With from
// greater than to, the loop does not run and the text is empty.
std::string JoinNames(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (!text.empty()) text += "|";
    text += std::string(GameTypeName(i));
  }
  return text;
}


// The stored, grid and API names of the 49 stored settings, in order, with the member they fill.
struct Row {
  // Key under which the value goes into PropertyList, and so into the JSON that is saved. Renaming
  // one changes the saved form, not just a label.
  const char* Stored;
  const char* Api;
  const char* Grid;  // empty: not a grid column
  // A pointer to member rather than to an object, so this one constant table serves every
  // TRingSettings; the constructor binds it with this->*.
  TRingProp TRingSettings::*Member;
};

// GameID has to stay the first row, because the constructor adds it to the grid and API lists by
// hand and starts its loop at the second row. A new setting needs a row here and also its own line
// in SaveTo and in LoadFrom, which do not use this table.
constexpr Row kRows[] = {
    {"GameID", "Name", "Name", &TRingSettings::GameID},
    {"Creator", "Creator", "Creator", &TRingSettings::Creator},
    {"Description", "Description", "Desc", &TRingSettings::Description},
    {"AutoStart", "Auto", "Auto", &TRingSettings::AutoStart},
    {"GameType", "Game", "Game", &TRingSettings::GameType},
    {"MixedList", "MixedList", "Mixed", &TRingSettings::MixedList},
    {"MixedHands", "MixedHands", "MxHands", &TRingSettings::MixedHands},
    {"Password", "PW", "Password", &TRingSettings::Password},
    {"Private", "Private", "Private", &TRingSettings::PrivateGame},
    {"PermVisible", "PermVisible", "PermVis", &TRingSettings::PermVisible},
    {"PermPlay", "PermPlay", "PermPlay", &TRingSettings::PermPlay},
    {"PermObserve", "PermObserve", "ObsPerm", &TRingSettings::PermObserve},
    {"PermPlayerChat", "PermPlayerChat", "PChatPerm", &TRingSettings::PermPlayerChat},
    {"PermObserverChat", "PermObserverChat", "OChatPerm", &TRingSettings::PermObserverChat},
    {"SuspendChatAllIn", "SuspendChatAllIn", "SusChat", &TRingSettings::SuspendChatAllIn},
    {"Seats", "Seats", "Seats", &TRingSettings::Seats},
    {"StartMin", "StartMin", "StartMin", &TRingSettings::StartMin},
    {"StartCode", "StartCode", "", &TRingSettings::StartCode},
    {"PrimaryCurrency", "PrimaryCurrency", "PriCur", &TRingSettings::PrimaryCurrency},
    {"SmallestChip", "SmallestChip", "SmallChip", &TRingSettings::SmallestChip},
    {"BuyInMin", "BuyInMin", "MinBuyIn", &TRingSettings::BuyInMin},
    {"BuyInMax", "BuyInMax", "MaxBuyIn", &TRingSettings::BuyInMax},
    {"BuyInDef", "BuyInDef", "DefBuyIn", &TRingSettings::BuyInDef},
    {"CapLimit", "CapLimit", "CapLimit", &TRingSettings::CapLimit},
    {"RakePercent", "RakePercent", "RakePer", &TRingSettings::RakePercent},
    {"RakeCap", "RakeCap", "RakeCap", &TRingSettings::RakeCap},
    {"TurnClock", "TurnClock", "TurnClock", &TRingSettings::TurnClock},
    {"TurnWarning", "TurnWarning", "TurnWarn", &TRingSettings::TurnWarning},
    {"BankClock", "TimeBank", "TimeBank", &TRingSettings::BankClock},
    {"BankSync", "BankSync", "TBSync", &TRingSettings::BankSync},
    {"BankReset", "BankReset", "TBReset", &TRingSettings::BankReset},
    {"DisconBank", "DisconBank", "DisBank", &TRingSettings::DisconBank},
    {"SmallBlind", "SmallBlind", "SB", &TRingSettings::SmallBlind},
    {"BigBlind", "BigBlind", "BB", &TRingSettings::BigBlind},
    {"AllowStraddle", "AllowStraddle", "Straddle", &TRingSettings::AllowStraddle},
    {"SmallBet", "SmallBet", "SBet", &TRingSettings::SmallBet},
    {"BigBet", "BigBet", "BBet", &TRingSettings::BigBet},
    {"Ante", "Ante", "Ante", &TRingSettings::Ante},
    {"AnteAll", "AnteAll", "AnteAll", &TRingSettings::AnteAll},
    {"BringIn", "BringIn", "BringIn", &TRingSettings::BringIn},
    {"AllowDupeIPs", "DupeIPs", "DupIP", &TRingSettings::AllowDupeIPs},
    {"RatholeMinutes", "RatholeMinutes", "Rathole", &TRingSettings::RatholeMinutes},
    {"RunItTwice", "RunItTwice", "RunTwice", &TRingSettings::RunItTwice},
    {"SitoutMinutes", "SitoutMinutes", "SitMin", &TRingSettings::SitoutMinutes},
    {"SitoutRelaxed", "SitoutRelaxed", "SitRel", &TRingSettings::SitoutRelaxed},
    {"TableGraphic", "TableGraphic", "TableGr", &TRingSettings::TableGraphic},
    {"TableColorOn", "TableColorOn", "OnColor", &TRingSettings::TableColorOn},
    {"TableColorOff", "TableColorOff", "OffColor", &TRingSettings::TableColorOff},
    {"Note", "Note", "Note", &TRingSettings::Note},
};

// Common upper limit for the buy-ins, rake cap, blinds, bets, ante, bring-in and cap limit. The
// amount itself is still accepted, since the checks refuse only what is greater.
const TMoney kBillion = TMoney::FromUnits(1000000000);
// 1000 raw for 0.10 means 10000 raw to one unit, so the 0.01 chip is 100 raw and whole-number
// remainders on raw values are exact.
const TMoney kMinBuyIn = TMoney::FromRaw(1000);  // 0.10

// Stands in for text that is not an amount. Being negative, it falls below the lower limits: an
// unreadable minimum buy-in, for instance, is refused with the "at least 0.10" message. It must
// stay negative, because 0 is a valid value for several settings.
const TMoney kUnreadableMoney = TMoney::FromUnits(-1);

// Without a usable chip (group A has refused it already) only 0 counts as a multiple: nothing is
// divided by it.
bool IsMultiple(TMoney value, TMoney chip) {
  if (chip <= TMoney()) return value.IsZero();
  // With a 0.05 chip (500 raw), 0.10 is 1000 raw and leaves 0, while 0.12 is 1200 raw and leaves
  // 200, so it is refused.
  return value.Raw() % chip.Raw() == 0;
}

// The kinds of game that the rules ask about: of the type, or for a mixed type of any game listed.
struct GameKinds {
  // Flags are only ever switched on, so a mix carries the kinds of all its games at once. Hold'em
  // together with Razz sets both Flop and Seven, and the rules of both then apply.
  bool Mixed = false, Flop = false, Seven = false, Omaha5 = false, Omaha6 = false, Courchevel = false;
  // BigBet here marks games played with blinds of their own (pot, no and cap limit); it is
  // unrelated to the Big Bet setting, which belongs to Limit games. SixGame looks at the game type
  // alone, SixList at the mixed list.
  bool Limit = false, Cap = false, PotNo = false, BigBet = false, SixGame = false, SixList = false;
  int ListCount = 0;
  std::string List;

  // Adds one game's kinds to the flags already set. The index ranges follow the order of the names
  // behind GameTypeIndex, so inserting or moving a game there means adjusting the numbers here.
  void AddGame(const std::string& name) {
    const int i = GameTypeIndex(name);
    // The lower bound keeps a negative index out of the flop games. The three ranges for Omaha-5,
    // Omaha-6 and Courchevel lie inside this one, so index 25 sets both Flop and Omaha6.
    if (i >= 0 && i <= 38) Flop = true;
    if (i >= 39 && i <= 41) Seven = true;
    if (i >= 15 && i <= 22) Omaha5 = true;
    if (i >= 23 && i <= 30) Omaha6 = true;
    if (i >= 31 && i <= 38) Courchevel = true;
    // Searching backwards from position 0 tests only the start of the name. That matters because
    // "No Limit Hold'em" and the "Cap Limit" names also contain "Limit", yet must not count as
    // Limit games.
    if (name.rfind("Limit", 0) == 0) Limit = true;
    if (name.rfind("Cap Limit", 0) == 0) Cap = true;
    if (name.rfind("Pot Limit", 0) == 0 || name.rfind("No Limit", 0) == 0) PotNo = true;
  }
};

// Works out the flags both validation groups use. The list is normalized first, so the split, the
// count and the 6+ search all see one form of it.
GameKinds KindsOf(const std::string& gameType, const std::string& mixedList) {
  GameKinds k;
  // The prefix covers "Mixed" and "Mixed Choice" alike. It would also accept other names starting
  // that way; group A refuses those later against the pick list.
  k.Mixed = gameType.rfind("Mixed", 0) == 0;
  k.List = NormalizeGameList(mixedList);
  std::vector<std::string> games;
  // The guard keeps the count at 0 for a blank list, whatever SplitText makes of an empty text.
  // Group A relies on that count to demand at least two games.
  if (!k.List.empty()) games = SplitText(k.List, ", ");
  k.ListCount = static_cast<int>(games.size());
  k.AddGame(gameType);
  // A list left behind under a single game type adds no kinds. It is still kept in List, so that
  // group A can refuse it.
  if (k.Mixed)
    for (const std::string& g : games) k.AddGame(g);
  k.BigBet = k.PotNo || k.Cap;
  k.SixGame = gameType.find("6+") != std::string::npos;
  // Compared in lower case, so the spelling of the list does not matter. A mix containing
  // 6+Hold'em sets only this flag and not SixGame, since its game type reads "Mixed"; the ante
  // rules ask for both flags, the blind and straddle rules only for SixGame.
  k.SixList = LowerCase(k.List).find("6+hold") != std::string::npos;
  return k;
}

// Turns the live state of the game into the text of the Status column. It reads the game at the
// moment of the call, so the text ages until the next LoadFrom.
std::string StatusText(TRingGame& game) {
  switch (game.GameStatus()) {
    case rsClosed:
      return "Offline";
    case rsPaused:
      return "Paused: " + IntText(game.Players());
    case rsRunning:
      return "Playing: " + IntText(game.Players());
    case rsWaiting: {
      // With 5 players, 3 of them ready and a start minimum of 4 the text is "Waiting: 3/4 +2".
      // The last part counts seated players who are not ready and is left out when there are none.
      const int players = game.Players(), ready = game.PlayersReady();
      std::string text = "Waiting: " + IntText(ready) + "/" + IntText(game.StartMin());
      if (players - ready > 0) text += " +" + IntText(players - ready);
      return text;
    }
    case rsCloseNow:
    case rsCloseHand:
      return "Closing...";
  }
  // Reached only for a status that none of the cases names.
  return "Offline";
}

// Rows 2 to 10 are the ones used, the same range group A checks. They become nine amounts, row 2
// first, and RakeText then shortens them.
std::string RakeArrayText(const TRakeArray& rake) {
  std::vector<std::string> amounts;
  for (int i = 2; i <= 10; ++i) amounts.push_back(MoneyText(rake[i]));
  return TRingSettings::RakeText(amounts);
}

}  // namespace

// Built on the first call and kept for the life of the program, so callers may hold on to the
// reference. It names single games only, which is why the Mixed field uses it: a mix cannot
// contain another mix.
const std::string& RingGamesPickList() {
  static const std::string list = JoinNames(0, kSingleGameCount - 1);
  return list;
}

// The list for the Game field: all single games plus the two mixed types. Both added names must
// begin with "Mixed", because KindsOf recognizes a mix by that prefix.
const std::string& RingGamesAndMixesPickList() {
  static const std::string list = RingGamesPickList() + "|Mixed|Mixed Choice";
  return list;
}

// The only chip values group A accepts. The largest equals the one billion limit on the other
// amounts, so no listed chip is above what a buy-in may be.
const std::string& RingChipsPickList() {
  static const std::string list =
      "0.01|0.05|0.25|1|5|25|100|500|1000|5000|25000|100000|500000|1000000|5000000|25000000|100000000|500000000|"
      "1000000000";
  return list;
}

// Drops repeated amounts from the end and joins the rest. Nine amounts of 5, 5 and then seven
// times 4 become "5, 5, 4", and nine equal ones become a single amount. The short text means the
// same as the long one only as long as its reader carries the last amount on to the remaining
// rows.
std::string TRingSettings::RakeText(const std::vector<std::string>& amounts) {
  // The loop below stops at one amount, so a uniform list keeps its value and the index count - 2
  // cannot wrap below zero. An empty vector skips it and gives an empty text.
  size_t count = amounts.size();
  while (count > 1 && amounts[count - 1] == amounts[count - 2]) --count;
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += amounts[i];
  }
  return text;
}

// Each property takes its type, admin key, label, default, pick list and help, in that order. The
// lists built in the body hold pointers to this object's own members, so they are valid only while
// the object lives, and a plain member-wise copy would still point into the source object.
TRingSettings::TRingSettings()
    : GameID(ptStr, "ringGameID", "Name", "", "", "Specify a unique table name, up to 40 characters."),
      Creator(ptStr, "ringCreator", "Creator", "", "", "Name of administrator that created ring game."),
      Description(ptMemo, "ringDescription", "Description", "", "",
                  "This is an optional description, up to 500 characters. It is displayed at the top of the "
                  "table's information window and may include HTML tags, including links. See help file for "
                  "details."),
      AutoStart(ptPick, "ringAutoStart", "Auto online", "Yes", kYesNo,
                "When this option is set to Yes, the ring game will be put online when the game server is "
                "started. Otherwise tables must be manually put online with the Action button."),
      GameType(ptPick, "ringGameType", "Game", "No Limit Hold'em", RingGamesAndMixesPickList(),
               "Select the game: Hold'em, 6+Hold'em, Omaha, Omaha-5, Omaha-6, Courchevel, Razz, 7-Card Stud or "
               "Mixed. When Mixed or Mixed Choice is selected, fill in the Mixed field also."),
      MixedList(ptMix, "ringMixedList", "Mixed", "", RingGamesPickList(),
                "Select a list of games when Game type is set to Mixed or Mixed Choice, otherwise leave blank. "
                "Each game is played for the duration set by \"Mixed hands\" and the list loops indefinitely."),
      MixedHands(ptInt, "ringMixedHands", "Mixed hands", "0", "",
                 "Number of hands per game when Game type is set to Mixed or Mixed Choice, 1 to 1000. Set to 0 "
                 "to use the seat count."),
      Password(ptStr, "ringPassword", "Password", "", "",
               "Specify a password needed to take a seat at the table or leave this field blank for an open "
               "table. You can also use the play permission to restrict play to specific players."),
      PrivateGame(ptPick, "ringPrivate", "Private", "No", kYesNo,
                  "If a password is set for the table, select Yes to make it completely private or select No to "
                  "allow observers to watch. You can also use the observe permission to restrict observers."),
      PermVisible(ptStr, "ringPermVisible", "Visible permission", "", "",
                  "Set a permission token (15 alphanumeric chars max) to restrict game visibility to specific "
                  "players who have the same token. Prefix with a dash (-) to only exclude players who have the "
                  "token."),
      PermPlay(ptStr, "ringPermPlay", "Play permission", "", "",
               "Set a permission token (15 alphanumeric chars max) to restrict play to specific players who have "
               "the same token. Prefix with a dash (-) to only exclude players who have the token. This setting "
               "must be blank if the password setting is used."),
      PermObserve(ptStr, "ringPermObserve", "Observe permission", "", "",
                  "Set a permission token (15 alphanumeric chars max) to restrict observing to specific players "
                  "who have the same token. Prefix with a dash (-) to only exclude players who have the token. "
                  "This setting must be blank if the private setting is used."),
      PermPlayerChat(ptStr, "ringPermPlayerChat", "Player chat permission", "", "",
                     "Set a permission token (15 alphanumeric chars max) to restrict table chat to players who "
                     "have the same token. Prefix with a dash (-) to only exclude players who have the token. "
                     "Leave blank to allow chat from all seated players."),
      PermObserverChat(ptStr, "ringPermObserverChat", "Observer chat permission", "", "",
                       "Set a permission token (15 alphanumeric chars max) to restrict table chat to observers who "
                       "have the same token. Prefix with a dash (-) to only exclude players who have the token. "
                       "Leave blank to allow chat from all observers."),
      SuspendChatAllIn(ptPick, "ringSuspendChatAllIn", "Suspend chat all-in", "No", kYesNo,
                       "Select Yes to suspend the table chat when any player has an all-in bet."),
      Seats(ptInt, "ringSeats", "Seats", "9", "",
            "Select the number of seats available at this table, from 2 to 10 (7 max for Omaha-6, 8 max for "
            "Stud/Razz, 9 max for Omaha-5/Courchevel)."),
      StartMin(ptInt, "ringStartMinimum", "Start minimum", "2", "",
               "Select the minimum number of ready players needed to start a new session."),
      StartCode(ptInt, "ringStartCode", "Start code", "0", "",
                "This is a code (1 to 999999) that can be entered in the Lobby window (Options menu) to start a "
                "game that has not met the Start Minimum requirement. Enter 0 to disable this feature."),
      PrimaryCurrency(ptPick, "ringPrimaryCurrency", "Primary currency", "Yes", kYesNo,
                      "Select Yes for primary (Balance) or No for secondary (Balance2) funding of the buy-ins."),
      SmallestChip(ptPick, "ringSmallestChip", "Smallest chip", "0.01", RingChipsPickList(),
                   "Select the denomination of the smallest chip allowed at this table. Buy-in, rake, blinds, and "
                   "player bets must all be a multiple of this value."),
      BuyInMin(ptCur, "ringBuyInMin", "Minimum buy-in", "400", "",
               "Select the minimum buy-in for this table. The default value is 400."),
      BuyInMax(ptCur, "ringBuyInMax", "Maximum buy-in", "2000", "",
               "Select the maximum buy-in for this table. The default value is 2000."),
      BuyInDef(ptCur, "ringBuyInDef", "Default buy-in", "1200", "",
               "Select the default buy-in for this table. The default value is 1200."),
      CapLimit(ptCur, "ringCapLimit", "Cap limit", "0", "",
               "Cap limit for CL games, typically set at 20 to 40 times the big blind. This setting is not used "
               "in Limit/NL/PL games."),
      RakePercent(ptRake, "ringRakePercent", "Rake percent", "0", "",
                  "Enter the percentage of chips from each pot that will be raked into the house rake account."),
      RakeCap(ptRake, "ringRakeCap", "Rake cap", "0", "",
              "Enter the maximum number of chips that can be raked in a single hand. Set to 0 for no cap limit."),
      TurnClock(ptInt, "ringTurnClock", "Turn clock", "30", "",
                "This is the number of seconds (10 to 120) that the player has to act on each turn. The default "
                "value is 30."),
      TurnWarning(ptInt, "ringTurnWarning", "Turn warning", "10", "",
                  "This is number of seconds remaining (5 to 119) on the turn clock when a warning is sent to the "
                  "player and (if sync enabled) their time bank button appears. The default value is 10."),
      BankClock(ptInt, "ringBankClock", "Time bank", "60", "",
                "This is a reserve of time (0 to 600 seconds) available to each player on request. The default "
                "value is 60."),
      BankSync(ptPick, "ringBankSync", "Time bank sync", "Yes", kYesNo,
               "Select Yes (the default) to show the time bank button with the turn warning. Select No to show "
               "the time bank button immediately."),
      BankReset(ptInt, "ringBankReset", "Time bank reset", "0", "",
                "This is the number of hands that must be played before a player's time bank is automatically "
                "refilled. Use 0 to disable the reset feature."),
      DisconBank(ptInt, "ringDisBank", "Disconnect bank", "60", "",
                 "This is a reserve of time (0 to 180 seconds) available to each player if they disconnect during "
                 "their turn to act. The default value is 60."),
      SmallBlind(ptCur, "ringSmallBlind", "Small blind", "10", "",
                 "This is the Small Blind setting. It is only used in Pot Limit and No Limit games (ignored in "
                 "6+Hold'em games). The default value is 10. In Limit games, the Small Blind is half the Small Bet "
                 "setting."),
      BigBlind(ptCur, "ringBigBlind", "Big blind", "20", "",
               "This is the Big Blind setting. It is only used in Pot Limit and No Limit games (ignored in "
               "6+Hold'em games). The default value is 20. In Limit games, the Big Blind is equal to the Small Bet "
               "setting."),
      AllowStraddle(ptPick, "ringAllowStraddle", "Allow straddle", "No", kYesNo,
                    "Set to Yes to give the Under-The-Gun player the option to post a straddle bet (twice the big "
                    "blind) before the cards are dealt in Hold'em and Omaha games. The default value is \"No\"."),
      SmallBet(ptCur, "ringSmallBet", "Small bet", "20", "",
               "This is the Small Bet setting. It is only used in Limit games and also determines the blinds in "
               "Limit games that use blinds."),
      BigBet(ptCur, "ringBigBet", "Big bet", "40", "", "This is the Big Bet setting. It is only used in Limit games."),
      Ante(ptCur, "ringAnte", "Ante", "0", "",
           "This is the ante. Normally not used in Hold'em and Omaha unless \"Ante all\" is also enabled. Antes are "
           "required in 6+Hold'em."),
      AnteAll(ptPick, "ringAnteAll", "Ante all", "No", kYesNo,
              "Set to Yes to collect an ante for all games. Set to No (the default) to only collect an ante in "
              "Razz, Stud, and 6+Hold'em games."),
      BringIn(ptCur, "ringBringIn", "Bring-in", "0", "",
              "This is the bring-in. It is only used in Stud and Razz games and is typically no more than half the "
              "Small Bet value."),
      AllowDupeIPs(ptPick, "ringAllowDupeIPs", "Allow duplicate IPs", "Yes", kYesNo,
                   "When this option is set to No, a player cannot join the table if they have the same IP address "
                   "as another player already seated at the table. Localhost IPs 127.0.0.1 and 0:0:0:0:0:0:0:1 "
                   "are exempted."),
      RatholeMinutes(ptInt, "ringRatholeMinutes", "Rathole minutes", "0", "",
                     "When a player leaves the table, this is the minimum number of minutes (0 to 999999) they "
                     "must wait if they want to return with a smaller stack. The default value is 0."),
      RunItTwice(ptPick, "ringRunItTwice", "Run it twice", "No", kYesNo,
                 "Set to Yes to enable the \"Run it twice\" checkbox on the table. Only allowed in Pot Limit and "
                 "No Limit games."),
      SitoutMinutes(ptInt, "ringSitoutMinutes", "Sitout minutes", "10", "",
                    "This is the maximum number of consecutive minutes (1 to 120) that a player can sit out before "
                    "being automatically removed from the table. The default value is 10."),
      SitoutRelaxed(ptPick, "ringSitoutRelaxed", "Sitout relaxed", "No", kYesNo,
                    "Set to Yes to keep sitout-expired players at the table if the waiting list is empty."),
      Status(ptStr, "ringGameStatus", "Status", "", "", ""),
      TableGraphic(ptFile, "ringTableGraphic", "Table graphic", "", "",
                   "Enter the full path of a local image file to use as the table graphic. Leave this value blank "
                   "to use the default system graphic."),
      TableColorOn(ptColor, "ringTableColorOn", "On-table text color", "", "",
                   "On-table text color (chip values). Leave blank to use system default color."),
      TableColorOff(ptColor, "ringTableColorOff", "Off-table text color", "", "",
                    "Off-table text color (checkbox controls). Leave blank to use system default color."),
      Note(ptMemo, "ringNote", "Note", "", "",
           "This is an optional note field, not seen by the players. 500 characters maximum.") {
  // Takes all 49 rows in table order under their stored names. Status has no row, so it is neither
  // saved nor reset.
  for (const Row& r : kRows) PropertyList.emplace_back(r.Stored, &(this->*r.Member));
  // Name and Status are placed first by hand, which puts the live status right after the name in
  // both lists.
  GridList.emplace_back("Name", &GameID);
  GridList.emplace_back("Status", &Status);
  APIList.emplace_back("Name", &GameID);
  APIList.emplace_back("Status", &Status);
  // Starts at 1 because row 0, GameID, has just been added; starting at 0 would list the name
  // twice.
  for (size_t i = 1; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    // An empty grid name leaves the setting out of the grid only. StartCode is such a row: it is
    // stored and offered by the API but has no column.
    if (*r.Grid) GridList.emplace_back(r.Grid, &(this->*r.Member));
    APIList.emplace_back(r.Api, &(this->*r.Member));
  }
}

// The name must belong to the list passed in. The time bank is "BankClock" in PropertyList but
// "TimeBank" in the grid and API lists, and the table name is "GameID" in the first and "Name" in
// the others.
TRingProp* TRingSettings::Find(const TRingPropList& list, std::string_view name) { return FindProperty(list, name); }

// Goes through PropertyList, so Status keeps its text. The name returns to blank as well, which
// means the settings do not pass Validate again until a new name is given.
void TRingSettings::ResetDefaults() {
  for (auto& [name, prop] : PropertyList) prop->Value = prop->Default;
}

// Checks identity, game, access, seats, buy-ins and rake. The result is empty when all is well,
// otherwise a message; a leading \x01 tells Validate to stop without running group B. The order
// matters, as later checks lean on limits proven by earlier ones.
std::string TRingSettings::ValidateGroupA() {
  const GameKinds k = KindsOf(GameType.Value, MixedList.Value);
  const std::string& id = GameID.Value;
  // Comes before the blank test, so a name of spaces alone gets this message and only a truly
  // empty one gets the next.
  if (id != Trim(id)) return "Table name cannot have leading or trailing spaces";
  if (Trim(id).empty()) return "No table name specified";
  if (id == "*") return "Invalid table name specified";
  if (Utf8Length(id) > 40) return "Table name cannot exceed 40 characters in length";
  if (Utf8Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf8Length(Note.Value) > 500) return "Note cannot exceed 500 characters";
  // The fallback -1 lies outside the allowed range, so text that is not a number is refused by the
  // same range test. The other whole-number settings are read the same way.
  const int mixedHands = PropertyIntOr(MixedHands, -1);
  if (mixedHands < 0 || mixedHands > 1000) return "Mixed Hands must be from 0 to 1000";
  if (k.Mixed && k.ListCount < 2) return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!k.Mixed && !k.List.empty()) return "Mixed property must be blank when Game type is not set to Mixed";
  // Needed although the kinds are already known: a type such as "Mixed Other" with two listed
  // games passes the two tests above and is stopped only here.
  if (!InPickList(GameType.PickList, GameType.Value)) return "Invalid Game Type specified";
  // Taken together, the next three rules make a password and an observe permission exclude each
  // other: a password forces the play permission to be blank, and a blank play permission forces
  // the observe permission to be blank.
  if (YesNoToBool(PrivateGame.Value, false) && Password.Value.empty())
    return "Private setting must be \"No\" if password is blank";
  if (!Password.Value.empty() && !PermPlay.Value.empty()) return "Play permission must be blank if password is set";
  if (!PermObserve.Value.empty() && PermPlay.Value.empty())
    return "Observe permission must be blank if play permission is blank";
  if (!IsTokenText(PermVisible.Value, true)) return "Invalid visible permission";
  if (!IsTokenText(PermPlay.Value, true)) return "Invalid play permission";
  if (!IsTokenText(PermObserve.Value, true)) return "Invalid observe permission";
  if (!IsTokenText(PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!IsTokenText(PermObserverChat.Value, true)) return "Invalid chat permission";
  const int seats = PropertyIntOr(Seats, -1);
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  // Each kind present lowers the limit on its own, so the tightest one wins in a mix. Eight seats
  // with Stud and Omaha-6 pass this line but fail the limit of 7 two lines down.
  if (k.Seven && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (k.Omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (k.Omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (k.Courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  const int startMin = PropertyIntOr(StartMin, -1);
  // The upper limit is the seat count, already known to be from 2 to 10. With 6 seats, 2 to 6 is
  // accepted and 7 is not.
  if (startMin < 2 || startMin > seats) return "Start minimum must be from 2 to the seat count";
  const int startCode = PropertyIntOr(StartCode, -1);
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
  if (!InPickList(SmallestChip.PickList, SmallestChip.Value)) return "Invalid Smallest Chip value";
  // Read after the pick list test, so here the chip is one of the listed values. The buy-in and
  // rake cap checks below all measure against it.
  const TMoney chip = PropertyMoneyOr(SmallestChip, kUnreadableMoney);
  const TMoney minBuy = PropertyMoneyOr(BuyInMin, kUnreadableMoney);
  const TMoney maxBuy = PropertyMoneyOr(BuyInMax, kUnreadableMoney);
  const TMoney defBuy = PropertyMoneyOr(BuyInDef, kUnreadableMoney);
  // Catches zero, negative and unreadable amounts together, since all of them lie below 0.10.
  if (minBuy < kMinBuyIn) return "Min Buy-in must be at least 0.10";
  if (minBuy > kBillion) return "Min Buy-in cannot exceed 1 billion";
  if (!IsMultiple(minBuy, chip)) return "Min Buy-in must be a multiple of Smallest Chip value";
  if (maxBuy < kMinBuyIn) return "Max Buy-in must be at least 0.10";
  if (maxBuy > kBillion) return "Max Buy-in cannot exceed 1 billion";
  if (maxBuy < minBuy) return "Max Buy-in cannot be less than Min Buy-in";
  if (!IsMultiple(maxBuy, chip)) return "Max Buy-in must be a multiple of Smallest Chip value";
  // No separate 0.10 or one billion test is needed for the default: the minimum and maximum have
  // passed theirs, and the default has to lie between them, both ends included.
  if (defBuy < minBuy || defBuy > maxBuy) return "Default Buy-in outside of Min to Max range";
  if (!IsMultiple(defBuy, chip)) return "Default Buy-in must be a multiple of Smallest Chip value";

  // The rake rows: a broken row sets the message and the next row is looked at; the first sound row
  // after a broken one ends the whole check with that message (the "stop" marker below).
  TRakeArray percent, cap;
  // Both texts are spread over rows first, so the loop can judge percent and cap of one row
  // together.
  TextToRakeArray(RakePercent.Value, percent);
  TextToRakeArray(RakeCap.Value, cap);
  std::string message;
  // If row 2 has a percent of 120 and row 3 is sound, row 3 returns the marked message and group B
  // is skipped. If all rows from 2 to 10 are broken, no sound row follows, so the message goes
  // back unmarked and group B still runs.
  for (int row = 2; row <= 10; ++row) {
    std::string broken;
    // The first failing test names the row's problem, percent before cap. A cap of 0 passes, being
    // a multiple of whatever chip is set; the percent is not measured against the chip at all.
    if (percent[row] < TMoney()) broken = "Rake cannot be less than 0";
    else if (percent[row] > TMoney::FromUnits(100)) broken = "Rake cannot exceed 100";
    else if (cap[row] < TMoney()) broken = "Rake Cap cannot be less than 0";
    else if (cap[row] > kBillion) broken = "Rake Cap cannot exceed 1 billion";
    else if (!IsMultiple(cap[row], chip)) broken = "Rake Cap must be a multiple of Smallest Chip value";
    // A later broken row replaces the message of an earlier one, so with rows 2 and 3 both broken
    // the text is that of row 3.
    if (!broken.empty()) message = broken;
    else if (!message.empty()) return "\x01" + message;
  }
  // Empty when all rows were sound. Otherwise it holds the message of row 10, the only case in
  // which no sound row came after a broken one.
  return message;
}

// Checks clocks, blinds, bets, ante, bring-in and cap limit, and with VStrict the graphic file. It
// can run after group A has already found a fault, so it reads its own values and may not assume
// that the chip or the game type is valid.
std::string TRingSettings::ValidateGroupB(bool VStrict) {
  const GameKinds k = KindsOf(GameType.Value, MixedList.Value);
  const int turnClock = PropertyIntOr(TurnClock, -1), turnWarning = PropertyIntOr(TurnWarning, -1);
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  // The warning has to come while the clock is still running. With a clock of 10 seconds the
  // warning may be 5 to 9; an unreadable one, read as -1, passes here and is refused on the next
  // line.
  if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
  const int bankClock = PropertyIntOr(BankClock, -1);
  if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
  const int disconBank = PropertyIntOr(DisconBank, -1);
  if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  const int bankReset = PropertyIntOr(BankReset, -1);
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  const int rathole = PropertyIntOr(RatholeMinutes, -1);
  if (rathole < 0 || rathole > 999999) return "Rathole minutes must be from 0 to 999999";
  const int sitout = PropertyIntOr(SitoutMinutes, -1);
  if (sitout < 1 || sitout > 120) return "Sitout minutes must be from 1 to 120";
  // Yes/no read as SaveTo reads them, so that "yes" cannot store what "Yes" would be refused for.
  if (YesNoToBool(RunItTwice.Value, false) && !k.PotNo)
    return "Run It Twice only allowed in Pot Limit and No Limit games";
  const bool straddle = YesNoToBool(AllowStraddle.Value, false);
  // Flop is set if any game of a mix is a flop game, so a mix of Hold'em and Stud may allow the
  // straddle, while Stud alone may not.
  if (!k.Flop && straddle) return "Straddle option only available in Hold'em/Omaha/Courchevel";
  // Looks at the game type only. A mix that merely lists 6+Hold'em is not refused here, as its
  // other games can use the straddle.
  if (k.SixGame && straddle) return "Straddle not allowed in 6+Hold'em game";
  const TMoney chip = PropertyMoneyOr(SmallestChip, kUnreadableMoney);
  const TMoney sb = PropertyMoneyOr(SmallBlind, kUnreadableMoney), bb = PropertyMoneyOr(BigBlind, kUnreadableMoney);
  // A blind of 0 passes in purely Limit games, which take their blinds from the Small Bet, and in
  // 6+Hold'em. A mix with a pot, no or cap limit game needs real blinds even when 6+Hold'em is on
  // the list.
  if (sb <= TMoney() && k.BigBet && !k.SixGame) return "Small Blind must be greater than 0 chips in PL/NL/CL games";
  if (sb > kBillion) return "Small Blind cannot exceed 1 billion";
  if (!IsMultiple(sb, chip)) return "Small Blind must be a multiple of Smallest Chip value";
  if (bb <= TMoney() && k.BigBet && !k.SixGame) return "Big Blind must be greater than 0 chips in PL/NL/CL games";
  if (bb > kBillion) return "Big Blind cannot exceed 1 billion";
  // Equal blinds are allowed. The comparison is made for every game type, so blinds a Limit table
  // does not use must still be in order.
  if (bb < sb) return "Big Blind cannot be less than Small Blind";
  if (!IsMultiple(bb, chip)) return "Big Blind must be a multiple of Smallest Chip value";
  // The bets follow the pattern of the blinds, but a positive amount is demanded only where a
  // Limit game is played. Elsewhere the order, the upper limit and the chip multiple still count,
  // which the defaults 20 and 40 meet.
  const TMoney sbet = PropertyMoneyOr(SmallBet, kUnreadableMoney), bbet = PropertyMoneyOr(BigBet, kUnreadableMoney);
  if (sbet <= TMoney() && k.Limit) return "Small Bet must be greater than 0 chips in limit games";
  if (sbet > kBillion) return "Small Bet cannot exceed 1 billion";
  if (!IsMultiple(sbet, chip)) return "Small Bet must be a multiple of Smallest Chip value";
  if (bbet <= TMoney() && k.Limit) return "Big Bet must be greater than 0 chips in limit games";
  if (bbet > kBillion) return "Big Bet cannot exceed 1 billion";
  if (bbet < sbet) return "Big Bet cannot be less than Small Bet";
  if (!IsMultiple(bbet, chip)) return "Big Bet must be a multiple of Smallest Chip value";
  const TMoney ante = PropertyMoneyOr(Ante, kUnreadableMoney);
  // Also refuses unreadable text, so from here on the ante is zero or more and the bring-in can be
  // compared with it.
  if (ante < TMoney()) return "Ante cannot be less than 0 chips";
  if (ante.IsZero() && k.Seven) return "Ante cannot be 0 in Stud or Razz games";
  // One 6+Hold'em game in a mix is enough to require an ante for the table.
  if (ante.IsZero() && (k.SixGame || k.SixList)) return "Ante cannot be 0 in 6+Hold'em games";
  // Applies only when every game is an ordinary flop game. No Limit Hold'em with an ante of 5 and
  // Ante All off is refused; a mix of Hold'em and Razz with the same ante passes, because Razz
  // collects it anyway.
  if (ante > TMoney() && k.Flop && !k.Seven && !k.SixGame && !k.SixList && !YesNoToBool(AnteAll.Value, false))
    return "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games";
  if (ante > kBillion) return "Ante cannot exceed 1 billion";
  if (!IsMultiple(ante, chip)) return "Ante must be a multiple of Smallest Chip value";
  const TMoney bringIn = PropertyMoneyOr(BringIn, kUnreadableMoney);
  // With an ante of 5 and a Small Bet of 20, a bring-in of 5 is accepted and 20 is not. The range
  // is empty when the ante reaches the Small Bet, so such a Stud table cannot pass until one of
  // them changes.
  if (k.Seven && (bringIn < ante || bringIn >= sbet))
    return "Bring-in must be less than Small Bet and greater than or equal to Ante";
  if (bringIn > kBillion) return "Bring-in cannot exceed 1 billion";
  if (!IsMultiple(bringIn, chip)) return "Bring-in must be a multiple of Smallest Chip value";
  const TMoney capLimit = PropertyMoneyOr(CapLimit, kUnreadableMoney);
  // The cap limit is judged only if a cap game is played; other tables may carry whatever text is
  // in the field. Equal to the Big Blind is still enough.
  if (k.Cap && capLimit < bb) return "Cap Limit cannot be less than the Big Blind";
  if (k.Cap && capLimit > kBillion) return "Cap Limit cannot exceed 1 billion";
  if (k.Cap && !IsMultiple(capLimit, chip)) return "Cap Limit must be a multiple of Smallest Chip value";
  // This check depends on the disk of the machine it runs on, unlike the rest, and so is made only
  // on request. A blank path passes, while a directory fails even though it exists, because only a
  // regular file is accepted. A relative path is resolved from the working directory of the
  // process.
  if (VStrict) {
    const std::string graphic = Trim(TableGraphic.Value);
    struct stat st {};
    if (!graphic.empty() && (::stat(graphic.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
      return "Table graphic file not found";
  }
  return std::string();
}

// Joins both groups into one answer, empty meaning that the settings may be saved. VStrict only
// adds the file check in group B.
std::string TRingSettings::Validate(bool VStrict) {
  std::string message = ValidateGroupA();
  // A sound rake row after a broken one ends the check at once.
  if (!message.empty() && message[0] == '\x01') return message.substr(1);
  // Runs even when group A left an unmarked message, because its answer takes precedence over that
  // one.
  const std::string b = ValidateGroupB(VStrict);
  // With a blank name and a turn clock of 5, the caller sees the turn clock message; the one about
  // the name appears once group B has nothing left to report.
  return b.empty() ? message : b;
}

// Expects texts that have passed Validate. The setters run one after another with nothing to undo
// them, so if one of the calls throws, the settings before it have already reached the game.
// Status is not written, as it comes from the game itself.
void TRingSettings::SaveTo(TRingGame& g) {
  g.SetGameID(GameID.Value);
  g.SetCreator(Creator.Value);
  g.SetDescription(Description.Value);
  // The second argument repeats the setting's own default, here Yes. All yes/no settings below
  // keep to this, so a changed default in the constructor should be changed here too.
  g.SetAutoStart(YesNoToBool(AutoStart.Value, true));
  g.SetGameType(GameType.Value);
  // Stored in the normalized form, the one the checks worked on, rather than as typed.
  g.SetMixedList(NormalizeGameList(MixedList.Value));
  // PropertyInt gets the setting's name instead of a fallback number, unlike PropertyIntOr in the
  // checks.
  g.SetMixedHands(PropertyInt(MixedHands, "MixedHands"));
  g.SetPassword(Password.Value);
  g.SetPrivateGame(YesNoToBool(PrivateGame.Value, false));
  g.SetPermVisible(PermVisible.Value);
  g.SetPermPlay(PermPlay.Value);
  g.SetPermObserve(PermObserve.Value);
  g.SetPermPlayerChat(PermPlayerChat.Value);
  g.SetPermObserverChat(PermObserverChat.Value);
  g.SetSuspendChatAllIn(YesNoToBool(SuspendChatAllIn.Value, false));
  g.SetSeats(PropertyInt(Seats, "Seats"));
  g.SetStartMin(PropertyInt(StartMin, "StartMin"));
  g.SetStartCode(PropertyInt(StartCode, "StartCode"));
  g.SetPrimaryCurrency(YesNoToBool(PrimaryCurrency.Value, true));
  // Falls back to 1 where the other amounts fall back to 0: against a chip of 0, IsMultiple would
  // accept no amount except 0.
  g.SetSmallestChip(TextToMoney(SmallestChip.Value, TMoney::FromUnits(1)));
  g.SetBuyInMin(TextToMoney(BuyInMin.Value, TMoney()));
  g.SetBuyInMax(TextToMoney(BuyInMax.Value, TMoney()));
  g.SetBuyInDef(TextToMoney(BuyInDef.Value, TMoney()));
  g.SetCapLimit(TextToMoney(CapLimit.Value, TMoney()));
  // One array serves both texts in turn, so the percent has to be handed to the game before the
  // cap is read into it.
  TRakeArray rake;
  TextToRakeArray(RakePercent.Value, rake);
  g.SetRakePercent(rake);
  TextToRakeArray(RakeCap.Value, rake);
  g.SetRakeCap(rake);
  g.SetTurnClock(PropertyInt(TurnClock, "TurnClock"));
  g.SetTurnWarning(PropertyInt(TurnWarning, "TurnWarning"));
  g.SetBankClock(PropertyInt(BankClock, "BankClock"));
  g.SetBankSync(YesNoToBool(BankSync.Value, true));
  g.SetBankReset(PropertyInt(BankReset, "BankReset"));
  g.SetDisconBank(PropertyInt(DisconBank, "DisconBank"));
  g.SetSmallBlind(TextToMoney(SmallBlind.Value, TMoney()));
  g.SetBigBlind(TextToMoney(BigBlind.Value, TMoney()));
  g.SetAllowStraddle(YesNoToBool(AllowStraddle.Value, false));
  g.SetSmallBet(TextToMoney(SmallBet.Value, TMoney()));
  g.SetBigBet(TextToMoney(BigBet.Value, TMoney()));
  g.SetAnte(TextToMoney(Ante.Value, TMoney()));
  g.SetAnteAll(YesNoToBool(AnteAll.Value, false));
  g.SetBringIn(TextToMoney(BringIn.Value, TMoney()));
  g.SetAllowDupeIPs(YesNoToBool(AllowDupeIPs.Value, true));
  g.SetRatholeMinutes(PropertyInt(RatholeMinutes, "RatholeMinutes"));
  g.SetRunItTwice(YesNoToBool(RunItTwice.Value, false));
  g.SetSitoutMinutes(PropertyInt(SitoutMinutes, "SitoutMinutes"));
  g.SetSitoutRelaxed(YesNoToBool(SitoutRelaxed.Value, false));
  g.SetTableGraphic(TableGraphic.Value);
  g.SetTableColorOn(TableColorOn.Value);
  g.SetTableColorOff(TableColorOff.Value);
  g.SetNote(Note.Value);
}

// The counterpart of SaveTo, setting by setting. Only Value is replaced; the defaults stay, so
// ResetDefaults still works afterwards. Edits not yet saved to the game are lost.
void TRingSettings::LoadFrom(TRingGame& g) {
  GameID.Value = g.GameID();
  Creator.Value = g.Creator();
  Description.Value = g.Description();
  AutoStart.Value = YesNoText(g.AutoStart());
  GameType.Value = g.GameType();
  MixedList.Value = g.MixedList();
  MixedHands.Value = IntText(g.MixedHands());
  Password.Value = g.Password();
  PrivateGame.Value = YesNoText(g.PrivateGame());
  PermVisible.Value = g.PermVisible();
  PermPlay.Value = g.PermPlay();
  PermObserve.Value = g.PermObserve();
  PermPlayerChat.Value = g.PermPlayerChat();
  PermObserverChat.Value = g.PermObserverChat();
  SuspendChatAllIn.Value = YesNoText(g.SuspendChatAllIn());
  Seats.Value = IntText(g.Seats());
  StartMin.Value = IntText(g.StartMin());
  StartCode.Value = IntText(g.StartCode());
  PrimaryCurrency.Value = YesNoText(g.PrimaryCurrency());
  SmallestChip.Value = MoneyText(g.SmallestChip());
  BuyInMin.Value = MoneyText(g.BuyInMin());
  BuyInMax.Value = MoneyText(g.BuyInMax());
  BuyInDef.Value = MoneyText(g.BuyInDef());
  CapLimit.Value = MoneyText(g.CapLimit());
  // Comes back in the shortened form: a table with the same percent in all rows shows a single
  // amount, even if nine were typed.
  RakePercent.Value = RakeArrayText(g.RakePercent());
  RakeCap.Value = RakeArrayText(g.RakeCap());
  TurnClock.Value = IntText(g.TurnClock());
  TurnWarning.Value = IntText(g.TurnWarning());
  BankClock.Value = IntText(g.BankClock());
  BankSync.Value = YesNoText(g.BankSync());
  BankReset.Value = IntText(g.BankReset());
  DisconBank.Value = IntText(g.DisconBank());
  SmallBlind.Value = MoneyText(g.SmallBlind());
  BigBlind.Value = MoneyText(g.BigBlind());
  AllowStraddle.Value = YesNoText(g.AllowStraddle());
  SmallBet.Value = MoneyText(g.SmallBet());
  BigBet.Value = MoneyText(g.BigBet());
  Ante.Value = MoneyText(g.Ante());
  AnteAll.Value = YesNoText(g.AnteAll());
  BringIn.Value = MoneyText(g.BringIn());
  AllowDupeIPs.Value = YesNoText(g.AllowDupeIPs());
  RatholeMinutes.Value = IntText(g.RatholeMinutes());
  RunItTwice.Value = YesNoText(g.RunItTwice());
  SitoutMinutes.Value = IntText(g.SitoutMinutes());
  SitoutRelaxed.Value = YesNoText(g.SitoutRelaxed());
  TableGraphic.Value = g.TableGraphic();
  TableColorOn.Value = g.TableColorOn();
  TableColorOff.Value = g.TableColorOff();
  Note.Value = g.Note();
  // The one property filled here that SaveTo does not read and PropertyList does not hold. It is
  // shown through the grid and API lists only.
  Status.Value = StatusText(g);
}

// Writes the texts of PropertyList under their stored names, so the grid and API names play no
// part in the saved form.
std::string TRingSettings::SettingsJson() const { return PropertiesJson(PropertyList); }

// Saves the current texts under the table name, whether or not they have been checked or handed to
// a game by SaveTo. The result of the row write goes straight back, so the caller has to test it.
bool TRingSettings::SaveToDB() { return SaveRingGameRow(GameID.Value, SettingsJson()); }
