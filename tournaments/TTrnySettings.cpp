/*
 * Keeps a tournament's settings as text rows and converts them to and from a live TTournament. One
 * table, kRows, ties each stored setting to its member and to its stored, grid and API names, and
 * the constructor turns it into three name lists pointing at the same rows. SaveTo pushes the rows
 * into a tournament through its setters, LoadFrom reads them back and adds a status line, and
 * SaveToDB hands the stored rows on as JSON. Validate checks the texts against each other and
 * returns the first broken rule as a message. SaveTo and SaveToDB do not call it, so a caller with
 * edited values runs Validate first.
 */
#include "tournaments/TTrnySettings.h"

#include <sys/stat.h>

#include <cstdint>
#include <iterator>

#include "base/DateText.h"
#include "base/Money.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/GameNames.h"
#include "settings/StructureTexts.h"
#include "tournaments/TTournament.h"
#include "tournaments/TournamentsDB.h"

namespace {

// Pick list shared by the on/off rows, in the same pipe-separated form that JoinTournamentGames
// builds. Validate compares some values with the exact text "No", so changing the wording here
// means changing those comparisons too.
const std::string kYesNo = "Yes|No";

// The stored, grid and API names of the 75 stored settings, in order, with the member they fill.
struct Row {
  // The name in PropertyList, and so the one SettingsJson passes on for saving. Renaming it
  // changes the key of a value, and settings saved under the old key would no longer match it.
  const char* Stored;
  // The name in GridList. It is often shorter than the stored one, as "RebuyThr" is for
  // "Threshold", so a name from one list must not be looked up in another.
  const char* Grid;
  // The name in APIList. API callers send this text, so it is an outside contract: StartingChips
  // is "Chips" here and BankClock is "TimeBank".
  const char* Api;
  // A pointer to member rather than an address, so this one constant table serves all
  // TTrnySettings objects. The constructor binds it to its own object with this->*row.Member.
  TTrnyProp TTrnySettings::*Member;
};

// The order here becomes the order of all three lists. GameID has to stay first, because the
// constructor inserts Status at the second place of the grid and API lists, counting on the name
// being in front. A few members are named differently from their stored key: "StartMin" fills
// StartNow, "Threshold" fills RebuyThreshold and "Private" fills PrivateGame. A new setting needs
// a row here, an initialiser in the constructor and a line in both SaveTo and LoadFrom; the
// compiler does not notice when one of the last two is left out.
constexpr Row kRows[] = {
    {"GameID", "Name", "Name", &TTrnySettings::GameID},
    {"Creator", "Creator", "Creator", &TTrnySettings::Creator},
    {"Description", "Desc", "Description", &TTrnySettings::Description},
    {"AutoStart", "Auto", "Auto", &TTrnySettings::AutoStart},
    {"GameType", "Game", "Game", &TTrnySettings::GameType},
    {"MixedList", "Mixed", "MixedList", &TTrnySettings::MixedList},
    {"Shootout", "Shootout", "Shootout", &TTrnySettings::Shootout},
    {"Password", "Password", "PW", &TTrnySettings::Password},
    {"Private", "Private", "Private", &TTrnySettings::PrivateGame},
    {"PermVisible", "VisPerm", "PermVisible", &TTrnySettings::PermVisible},
    {"PermRegister", "RegPerm", "PermRegister", &TTrnySettings::PermRegister},
    {"PermUnregister", "UnRegPerm", "PermUnregister", &TTrnySettings::PermUnregister},
    {"PermObserve", "ObsPerm", "PermObserve", &TTrnySettings::PermObserve},
    {"PermPlayerChat", "PChatPerm", "PermPlayerChat", &TTrnySettings::PermPlayerChat},
    {"PermObserverChat", "OChatPerm", "PermObserverChat", &TTrnySettings::PermObserverChat},
    {"SuspendChatAllIn", "SusChat", "SuspendChatAllIn", &TTrnySettings::SuspendChatAllIn},
    {"Seats", "SeatsPT", "Seats", &TTrnySettings::Seats},
    {"MaxEntrants", "MaxEntrants", "MaxEntrants", &TTrnySettings::MaxEntrants},
    {"StartFull", "StartFull", "StartFull", &TTrnySettings::StartFull},
    {"StartOnDemand", "StartOnDemand", "StartOnDemand", &TTrnySettings::StartOnDemand},
    {"StartMin", "StartNow", "StartMin", &TTrnySettings::StartNow},
    {"StartCode", "StartCode", "StartCode", &TTrnySettings::StartCode},
    {"StartTime", "StartTime", "StartTime", &TTrnySettings::StartTime},
    {"StartTimeHold", "StartHold", "StartTimeHold", &TTrnySettings::StartTimeHold},
    {"RegMinutes", "RegPeriod", "RegMinutes", &TTrnySettings::RegMinutes},
    {"LateRegMinutes", "LateReg", "LateRegMinutes", &TTrnySettings::LateRegMinutes},
    {"LatePenalty", "LatePen", "LatePenalty", &TTrnySettings::LatePenalty},
    {"MinPlayers", "MinPlay", "MinPlayers", &TTrnySettings::MinPlayers},
    {"RecurMinutes", "RecurMin", "RecurMinutes", &TTrnySettings::RecurMinutes},
    {"ResetSeconds", "ResetSec", "ResetSeconds", &TTrnySettings::ResetSeconds},
    {"MaxRuns", "MaxRuns", "MaxRuns", &TTrnySettings::MaxRuns},
    {"NoShowMinutes", "NoShowMin", "NoShowMinutes", &TTrnySettings::NoShowMinutes},
    {"PrimaryCurrency", "PriCur", "PrimaryCurrency", &TTrnySettings::PrimaryCurrency},
    {"BuyIn", "BuyIn", "BuyIn", &TTrnySettings::BuyIn},
    {"Bounty", "Bounty", "Bounty", &TTrnySettings::Bounty},
    {"PKOBounty", "PKOBounty", "PKOBounty", &TTrnySettings::PKOBounty},
    {"EntryFee", "EntryFee", "EntryFee", &TTrnySettings::EntryFee},
    {"Ticket", "Ticket", "Ticket", &TTrnySettings::Ticket},
    {"TicketRequired", "TickReq", "TicketRequired", &TTrnySettings::TicketRequired},
    {"TicketFunded", "TickFund", "TicketFunded", &TTrnySettings::TicketFunded},
    {"PrizeBonus", "PrBonus", "PrizeBonus", &TTrnySettings::PrizeBonus},
    {"MultiplyBonus", "MultBonus", "MultiplyBonus", &TTrnySettings::MultiplyBonus},
    {"StartingChips", "StChips", "Chips", &TTrnySettings::StartingChips},
    {"BonusTicket", "BTicket", "BonusTicket", &TTrnySettings::BonusTicket},
    {"AddOnChips", "AddChips", "AddOnChips", &TTrnySettings::AddOnChips},
    {"TurnClock", "TurnClock", "TurnClock", &TTrnySettings::TurnClock},
    {"TurnWarning", "TurnWarn", "TurnWarning", &TTrnySettings::TurnWarning},
    {"BankClock", "TimeBank", "TimeBank", &TTrnySettings::BankClock},
    {"BankSync", "TBSync", "BankSync", &TTrnySettings::BankSync},
    {"BankReset", "TBReset", "BankReset", &TTrnySettings::BankReset},
    {"DisconBank", "DisBank", "DisconBank", &TTrnySettings::DisconBank},
    {"LevelDuration", "LevelDur", "Level", &TTrnySettings::LevelDuration},
    {"RebuyLevels", "RebuyLev", "RebuyLevels", &TTrnySettings::RebuyLevels},
    {"Threshold", "RebuyThr", "Threshold", &TTrnySettings::RebuyThreshold},
    {"MaxRebuys", "MaxRebuys", "MaxRebuys", &TTrnySettings::MaxRebuys},
    {"RebuyCost", "RebuyCost", "RebuyCost", &TTrnySettings::RebuyCost},
    {"RebuyFee", "RebuyFee", "RebuyFee", &TTrnySettings::RebuyFee},
    {"MaxReentries", "MaxReentry", "MaxReentries", &TTrnySettings::MaxReentries},
    {"CanResign", "CanResign", "CanResign", &TTrnySettings::CanResign},
    {"BreakTime", "BreakTime", "BreakTime", &TTrnySettings::BreakTime},
    {"BreakInterval", "BreakInt", "BreakInterval", &TTrnySettings::BreakInterval},
    {"BreakSync", "BreakSync", "BreakSync", &TTrnySettings::BreakSync},
    {"AutoChop", "AutoChop", "AutoChop", &TTrnySettings::AutoChop},
    {"PlayerChopMax", "PlayerChop", "PlayerChopMax", &TTrnySettings::PlayerChopMax},
    {"BringInPercent", "BringIn%", "BringInPercent", &TTrnySettings::BringInPercent},
    {"Blinds", "Blinds", "Blinds", &TTrnySettings::Blinds},
    {"Payout", "Payout", "Payout", &TTrnySettings::Payout},
    {"PayoutFractions", "PayoutFrc", "PayoutFractions", &TTrnySettings::PayoutFractions},
    {"PayoutTickets", "PayoutTic", "PayoutTickets", &TTrnySettings::PayoutTickets},
    {"UnregLogout", "UnregOut", "UnregLogout", &TTrnySettings::UnregLogout},
    {"TableGraphic", "TableGr", "TableGraphic", &TTrnySettings::TableGraphic},
    {"TableGraphicFinal", "FTableGr", "TableGraphicFinal", &TTrnySettings::TableGraphicFinal},
    {"TableColorOn", "OnColor", "TableColorOn", &TTrnySettings::TableColorOn},
    {"TableColorOff", "OffColor", "TableColorOff", &TTrnySettings::TableColorOff},
    {"Note", "Note", "Note", &TTrnySettings::Note},
};
// Stops the build when a row is added or dropped without changing the count. It cannot see a row
// that names the wrong member or a name used twice, so those need checking by eye.
static_assert(std::size(kRows) == 75);

// The games a tournament plays: the single games without the Cap Limit forms.
std::string JoinTournamentGames() {
  // Built by walking the shared game-name table and leaving names out, so a game's place in this
  // text need not equal its GameTypeIndex. Code that needs the index has to look up the name, as
  // Validate does.
  std::string text;
  for (int i = 0; i < kSingleGameCount; ++i) {
    const std::string_view name = GameTypeName(i);
    // rfind with start position 0 can match at the very beginning only, which makes it a "starts
    // with" test. "No Limit Hold'em" stays in, and a name that merely contains the words further
    // on would stay in too.
    if (name.rfind("Cap Limit", 0) == 0) continue;
    // The separator goes in front of each name but the first one kept. Testing the text instead of
    // i == 0 keeps this right even if the first game is one of those skipped.
    if (!text.empty()) text += "|";
    text += std::string(name);
  }
  return text;
}

// The Game row's list: the single games plus "Mixed". It is kept apart from
// TournamentGamesPickList because the Mixed row picks from that one, and a mix must not offer
// "Mixed" as one of its own games. The local static is built once, on first call, and the
// reference stays valid until the program ends.
const std::string& TournamentGamesAndMixedPickList() {
  static const std::string list = TournamentGamesPickList() + "|Mixed";
  return list;
}

// Callers pass the stored name along with the row, which matters where the member is named
// differently: RebuyThreshold goes with "Threshold" and StartNow with "StartMin". SaveTo uses this
// reader, while Validate uses PropertyIntOr with a fallback of its own choosing.
int ReadInt(const TTrnyProp& prop, const char* name) { return PropertyInt(prop, name); }
// Text that is not an amount becomes zero here, whereas Validate reads the same text as -1 and
// rejects it. Without Validate first, a mistyped buy-in would reach the tournament as a free entry
// instead of an error.
TMoney ReadMoney(const TTrnyProp& prop) { return TextToMoney(prop.Value, TMoney()); }

// Builds the one-line state shown in the Status row, from the tournament's state and its player
// counts. A tournament in play with 5 of 9 players left gives "Playing: 5 of 9", and "*Playing: 5
// of 9" when LastGame() is true.
std::string StatusText(TTournament& t) {
  switch (t.GameStatus()) {
    case tsClosed:
      return "Offline";
    case tsClosing:
      return "Closing...";
    case tsRegistering:
      // During the pre-registration period an "x" stands in place of the count, so with 9 places
      // the text is "Registered: x of 9" instead of, say, "Registered: 4 of 9". Both arms of the
      // choice have to be std::string for the expression to compile.
      return "Registered: " + (t.PreRegPeriod() ? std::string("x") : IntText(t.WaitCount())) + " of " +
             IntText(t.MaxEntrants());
    case tsStarting:
      // The total is the number who entered, not the places on offer. The paused and playing texts
      // use the same total, while the registering text measures against MaxEntrants because
      // entries are still open.
      return "Starting: " + IntText(t.Entrants());
    case tsPaused:
      return "Paused: " + IntText(t.PlayersRemaining()) + " of " + IntText(t.Entrants());
    case tsSync:
    // These two states deliberately give a blank status, the same text as an unknown state would
    // get below. A reader of the Status row therefore cannot tell them apart from it.
    case tsBreak:
      return std::string();
    case tsPlaying:
      return (t.LastGame() ? "*" : "") + std::string("Playing: ") + IntText(t.PlayersRemaining()) + " of " +
             IntText(t.Entrants());
    case tsResetting:
      return "Resetting";
  }
  // Reached only when GameStatus() returns a value with no case above. It keeps the function from
  // running off its end without a result if a state is added to the enum and not here.
  return std::string();
}

}  // namespace

// The list is built on the first call and kept, so it is ready whenever it is first asked for,
// even by an object constructed during program start. It serves the Mixed row directly and is the
// base of the Game row's longer list.
const std::string& TournamentGamesPickList() {
  static const std::string list = JoinTournamentGames();
  return list;
}

// Each initialiser gives a row its kind, an identifier, a caption, the default text, the pick list
// (blank when there is none) and the help text. Defaults are text even for numbers and amounts,
// since rows hold text and are converted on reading. No initialiser reads another member, so their
// order among themselves does not matter. The limits named in the help texts are not enforced by
// the rows: Validate holds them separately, so a changed limit has to be changed in both places.
TTrnySettings::TTrnySettings()
    : GameID(ptStr, "trnyGameID", "Name", "", "", "Specify a unique tournament name, up to 40 characters."),
      Creator(ptStr, "trnyCreator", "Creator", "", "", "Name of administrator that created tournament."),
      Description(ptMemo, "trnyDescription", "Description", "", "",
                  "This is an optional description, up to 500 characters. It is displayed at the top of the "
                  "tournament's information window and may include HTML tags, including links. See help file for "
                  "details."),
      AutoStart(ptPick, "trnyAutoStart", "Auto online", "Yes", kYesNo,
                "When this option is set to Yes, the tournament table will be put online when the game server is "
                "started. Otherwise tables must be manually put online with the Action button."),
      GameType(ptPick, "trnyGameType", "Game", "No Limit Hold'em", TournamentGamesAndMixedPickList(),
               "Select the game: Hold'em, 6+Hold'em, Omaha, Omaha-5, Omaha-6, Courchevel, Razz, 7-Card Stud or "
               "Mixed. When Mixed is selected, fill in the Mixed field also."),
      MixedList(ptMix, "trnyMixedList", "Mixed", "", TournamentGamesPickList(),
                "Select a list of games when Game type is set to Mixed, otherwise leave blank. Each game is played "
                "for a full level and the list loops indefinitely."),
      Shootout(ptPick, "trnyShootout", "Shootout", "No", kYesNo,
               "Select Yes for a shootout format where all tables play down to a single player before merging. "
               "Select No for a standard format with auto table balancing. Late registration and rebuys are not "
               "available for shootout tournaments."),
      Password(ptStr, "trnyPassword", "Password", "", "",
               "Specify a password needed to register for this tournament or leave this field blank for an open "
               "tournament. You can also use the register permission to restrict play to specific players."),
      PrivateGame(ptPick, "trnyPrivate", "Private", "No", kYesNo,
                  "If a password is set for the tournament, select Yes to make it completely private or select No "
                  "to allow observers to watch. You can also use the observe permission to restrict observers."),
      PermVisible(ptStr, "trnyPermVisible", "Visible permission", "", "",
                  "Set a permission token (15 alphanumeric chars max) to restrict tournament visibility to specific "
                  "players who have the same token. Prefix with a dash (-) to only exclude players who have the "
                  "token."),
      PermRegister(ptStr, "trnyPermRegister", "Register permission", "", "",
                   "Set a permission token (15 alphanumeric chars max) to restrict registration to specific players "
                   "who have the same token. Prefix with a dash (-) to only exclude players who have the token. This "
                   "setting must be blank if the password setting is used."),
      PermUnregister(ptStr, "trnyPermUnregister", "Unregister permission", "", "",
                     "Set a permission token (15 alphanumeric chars max) to restrict unregistration to specific "
                     "players who have the same token. Prefix with a dash (-) to only exclude players who have the "
                     "token. This setting must be blank if the password setting is used."),
      PermObserve(ptStr, "trnyPermObserve", "Observe permission", "", "",
                  "Set a permission token (15 alphanumeric chars max) to restrict observing to specific players who "
                  "have the same token. Prefix with a dash (-) to only exclude players who have the token. This "
                  "setting must be blank if the private setting is used."),
      PermPlayerChat(ptStr, "trnyPermPlayerChat", "Player chat permission", "", "",
                     "Set a permission token (15 alphanumeric chars max) to restrict table chat to players who have "
                     "the same token. Prefix with a dash (-) to only exclude players who have the token. Leave blank "
                     "to allow chat from all seated players."),
      PermObserverChat(ptStr, "trnyPermObserverChat", "Observer chat permission", "", "",
                       "Set a permission token (15 alphanumeric chars max) to restrict table chat to observers who "
                       "have the same token. Prefix with a dash (-) to only exclude players who have the token. "
                       "Leave blank to allow chat from all observers."),
      SuspendChatAllIn(ptPick, "trnySuspendChatAllIn", "Suspend chat all-in", "No", kYesNo,
                       "Select Yes to suspend the table chat when any player has an all-in bet."),
      Seats(ptInt, "trnySeats", "Seats per table", "9", "", "Select the number of seats at each table, from 2 to 10."),
      MaxEntrants(ptInt, "trnyMaxEntrants", "Maximum entrants", "9", "",
                  "Select the maximum number of players that can enter the tournament, up to 100 x seats per "
                  "table."),
      StartFull(ptPick, "trnyStartFull", "Start when full", "No", kYesNo,
                "Select Yes and the tournament will automatically start when enough players register to fill all "
                "seats. When this setting is enabled (along with System tab -> Client Settings -> Sit and Go tab), "
                "the tournament will be listed under the \"Sit & Go\" tab in the client."),
      StartOnDemand(ptPick, "trnyStartOnDemand", "Start on demand", "No", kYesNo,
                    "Select Yes and the tournament will automatically start when enough players register to fill "
                    "the Minimum Players requirement. When this setting is enabled (along with System tab -> Client "
                    "Settings -> Sit and Go tab), the tournament will be listed under the \"Sit & Go\" tab in the "
                    "client."),
      StartNow(ptInt, "trnyStartMin", "Start now", "0", "",
               "This is the minimum number of registered players that must check their \"Start Now\" box to start "
               "the tournament immediately. Select 0 to disable this feature."),
      StartCode(ptInt, "trnyStartCode", "Start code", "0", "",
                "This is a code (1 to 999999) that can be entered in the Lobby window (Options menu) to start the "
                "tournament. Enter 0 to disable this feature."),
      StartTime(ptDate, "trnyStartTime", "Start time", "0000-00-00 00:00", "",
                "Enter a fixed time to auto-start the tournament in yyyy-mm-dd hh:mm format. Enter 0000-00-00 "
                "00:00 to disable this feature."),
      StartTimeHold(ptInt, "trnyStartTimeHold", "Start time hold", "0", "",
                    "Set the maximum number of minutes (0 to 30) past the scheduled Start Time (if set) to wait for "
                    "the Minimum Players requirement to be met."),
      RegMinutes(ptInt, "trnyRegMinutes", "Registration period", "0", "",
                 "Set the number of minutes available for registration prior to the start time, up to 999999. A "
                 "value of 0 represents an unlimited period. A value of -1 prevents registrations until the current "
                 "tournament has completed."),
      LateRegMinutes(ptInt, "trnyLateRegMinutes", "Late registration", "0", "",
                     "Set the number of minutes available for late registration, 0 to 999999. Late registration "
                     "will terminate early if payouts begin or the tournament fills up (max entrants = tables * "
                     "seats per table)."),
      LatePenalty(ptInt, "trnyLatePenalty", "Late penalty", "0", "",
                  "Set the number of chips to deduct from the starting stack of a late registration player. Use a "
                  "negative number to represent a per-minute late penalty."),
      MinPlayers(ptInt, "trnyMinPlayers", "Minimum players", "2", "",
                 "This is the minimum number of players (2 to 1000) that must be registered to auto start the "
                 "tournament at a set time or with the on-demand option. This setting is ignored for manually "
                 "started tournaments."),
      RecurMinutes(ptInt, "trnyRecurMinutes", "Recur minutes", "0", "",
                   "Enter the number of minutes (0 to 999999) to add to the Start Time for an auto-recurring "
                   "tournament. Reference: 1440 = 1 day, 10080 = 1 week."),
      ResetSeconds(ptInt, "trnyResetSeconds", "Reset seconds", "30", "",
                   "Enter the number of seconds (10 to 999999, default 30) after the tournament completes before "
                   "clearing the results and resetting for the next one."),
      MaxRuns(ptInt, "trnyMaxRuns", "Maximum runs", "0", "",
              "Enter the maximum number of times this tournament can run before it is automatically taken offline. "
              "The count resets each time the tournament is put online. Enter 0 (the default) to disable this "
              "feature."),
      NoShowMinutes(ptInt, "trnyNoShowMinutes", "No-shows minutes", "0", "",
                    "Specify the number of minutes at which no-show players (never clicked their ready button) are "
                    "removed from the tournament. Enter 0 to disable this feature. Buy-ins are refunded so best used "
                    "only for freeroll tournaments."),
      PrimaryCurrency(ptPick, "trnyPrimaryCurrency", "Primary currency", "Yes", kYesNo,
                      "Select Yes for primary (Balance) or No for secondary (Balance2) funding of the buy-ins, "
                      "rebuys, and payouts."),
      BuyIn(ptCur, "trnyBuyIn", "Buy-in", "1500", "",
            "Select the buy-in for this tournament. The default value is 1500. The buy-in does not include the "
            "entry fee."),
      Bounty(ptCur, "trnyBounty", "Bounty", "0", "",
             "Select a portion of the buy-in to be set aside for each knockout bounty. This amount is deducted from "
             "the main prize pool and is awarded directly to a player each time they eliminate another player from "
             "the tournament."),
      PKOBounty(ptPick, "trnyPKOBounty", "PKO Bounty", "No", kYesNo,
                "If Bounty is non-zero, select Yes to create a progressive knockout bounty tournament, where half of "
                "the eliminated player's bounty is awarded immediately and the other half is added to the "
                "eliminator's own bounty. Select No for a fixed bounty."),
      EntryFee(ptCur, "trnyEntryFee", "Entry Fee", "0", "",
               "Select an entry fee for this tournament. This amount is added to the buy-in but is kept by the "
               "\"house\" and does not go into the prize pool."),
      Ticket(ptStr, "trnyTicket", "Ticket", "", "",
             "Set an optional ticket token (15 alphanumeric chars max) that can be used in place of (or in addition "
             "to) the regular buy-in (typically won as a prize from an earlier tournament)."),
      TicketRequired(ptPick, "trnyTicketRequired", "Ticket required", "No", kYesNo,
                     "Select Yes and only players with a matching ticket may enter this tournament. Otherwise select "
                     "No and non-ticketed players can just pay the buy-in."),
      TicketFunded(ptPick, "trnyTicketFunded", "Ticket funded", "No", kYesNo,
                   "Select Yes and the house will pay the buy-in and bounty for players with tickets. Select No and "
                   "players will pay their own way if tickets are required. If required and funded are both No then "
                   "ticketed players enter for free and do not increase the prizepool."),
      PrizeBonus(ptCur, "trnyPrizeBonus", "Prize bonus", "0", "",
                 "This is the number of house chips that are added to the prize pool. The amount can be a single "
                 "sum, a per entrant amount, or a guaranteed minimum prizepool, depending on the Multiply Bonus "
                 "setting. The default value is 0."),
      MultiplyBonus(ptPick, "trnyMultiplyBonus", "Multiply bonus", "No", "Yes|No|Min",
                    "Set to Yes to multiply the prize bonus by the number of entrants. Set to No to add the prize "
                    "bonus as-is. Set to Min to treat the prize bonus as a guaranteed minimum prize pool."),
      StartingChips(ptInt, "trnyStartingChips", "Starting chips", "1500", "",
                    "Set the number of starting chips for each player, from 10 to 100000 chips. The default value is "
                    "1500."),
      BonusTicket(ptStr, "trnyBonusTicket", "Bonus ticket", "", "",
                  "Set an optional bonus ticket prefix to add extra starting chips. For example, if set to "
                  "\"Bonus\", a player holding a ticket named \"Bonus100\" will get an extra 100 chips added to "
                  "their starting stack."),
      AddOnChips(ptInt, "trnyAddOnChips", "Add-on chips", "0", "",
                 "Set the number of add-on chips (200000 max) to be offered at the end of the rebuy period for the "
                 "same price as a regular rebuy. Use 0 for no add-on."),
      TurnClock(ptInt, "trnyTurnClock", "Turn clock", "30", "",
                "This is the number of seconds (10 to 120) that the player has to act on each turn. The default "
                "value is 30."),
      TurnWarning(ptInt, "trnyTurnWarning", "Turn warning", "10", "",
                  "This is number of seconds remaining (5 to 119) on the turn clock when a warning is sent to the "
                  "player and (if sync is enabled) their time bank button appears. The default value is 10."),
      BankClock(ptInt, "trnyBankClock", "Time bank", "60", "",
                "This is a reserve of time (0 to 600 seconds) available to each player on request and via "
                "disconnect detection. The default value is 60."),
      BankSync(ptPick, "trnyBankSync", "Time bank sync", "Yes", kYesNo,
               "Select Yes (the default) to show the time bank button with the turn warning. Select No to show the "
               "time bank button immediately."),
      BankReset(ptInt, "trnyBankReset", "Time bank reset", "0", "",
                "This is the number of hands that must be played before a player's time bank is automatically "
                "refilled. Use 0 to disable the reset feature."),
      DisconBank(ptInt, "trnyDisBank", "Disconnect bank", "60", "",
                 "This is a reserve of time (0 to 180 seconds) available to each player if they disconnect during "
                 "their turn to act. The default value is 60."),
      LevelDuration(ptInt, "trnyLevelDuration", "Level duration", "10", "",
                    "This is the number of minutes (1 to 1000) in each blinds level. The default value is 10."),
      RebuyLevels(ptInt, "trnyRebuyLevels", "Rebuy levels", "0", "",
                  "Set the length of the rebuy period in levels (1000 max). Enter 0 for a freezeout (non-rebuy) "
                  "tournament. See details in the help file."),
      RebuyThreshold(ptInt, "trnyThreshold", "Rebuy threshold", "1500", "",
                     "This is the maximum number of chips that a player can have to request a rebuy. Typically this "
                     "is the same as the Starting Chips value."),
      MaxRebuys(ptInt, "trnyMaxRebuys", "Maximum rebuys", "0", "",
                "Set the maximum number of rebuys that each player can make during the rebuy period. Enter -1 for "
                "unlimited rebuys."),
      RebuyCost(ptCur, "trnyRebuyCost", "Rebuy cost", "0", "",
                "This amount is deducted from the player's account and added to the prize pool for each rebuy and "
                "add-on. Typically it is equal to the Buy-In amount."),
      RebuyFee(ptCur, "trnyRebuyFee", "Rebuy fee", "0", "",
               "This amount is deducted from the player's account and added to the house account for each rebuy and "
               "add-on. Typically it is equal to 0."),
      MaxReentries(ptInt, "trnyMaxReentries", "Maximum re-entries", "0", "",
                   "Set the maximum number of re-entries that each player can make during the late registration "
                   "period, after getting knocked out."),
      CanResign(ptPick, "trnyCanResign", "Can resign", "No", kYesNo,
                "Set to Yes to allow players to voluntarily surrender their chips and quit the tournament via the "
                "table Leave menu."),
      BreakTime(ptInt, "trnyBreakTime", "Break time", "0", "",
                "This is the number of minutes in each rest break, 0 to 60. Use 0 for no rest breaks."),
      BreakInterval(ptInt, "trnyBreakInterval", "Break interval", "6", "",
                    "Depending on the Break Sync setting, this is either the minutes past the hour (0 to 59) or the "
                    "number of levels between breaks (1 to 1000)."),
      BreakSync(ptPick, "trnyBreakSync", "Break sync", "No", kYesNo,
                "Set to Yes to synchronize rest breaks with the system clock where Break Interval represents minutes "
                "past each hour for the break start time. Set to No run breaks after each set number of levels as "
                "specified in the Break Interval setting."),
      AutoChop(ptPick, "trnyAutoChop", "Auto chop", "No", "No|Equal|50/50",
               "Set this option to stop a tournament early if the remaining players are all due an equal payout (or "
               "equal ticket if no prize pool). The remaining prize pool is either divided equally or 50% equally "
               "and 50% proportional to stack size."),
      PlayerChopMax(ptInt, "trnyPlayerChopMax", "Player chop max", "0", "",
                    "Maximum number of remaining players (2 to table size) that can agree to chop the remaining prize "
                    "pool (0 = no chop allowed). The chop shares are determined by the Independent Chip Model (ICM) "
                    "algorithm."),
      BringInPercent(ptInt, "trnyBringInPercent", "Bring-in percent", "30", "",
                     "This is the \"Bring In\" amount for Stud and Razz games, expressed as a percentage of the Small "
                     "Bet (1 to 99). The default value is 30."),
      Blinds(ptBlinds, "trnyBlinds", "Blinds schedule", DefaultBlindStructure(), "",
             "Edit the values in this list to specify a schedule of increasing blinds and antes for the tournament. "
             "When a Limit game is selected, the small and big bets are calculated automatically. Stud/Razz games "
             "use only the ante and bet values."),
      Payout(ptPayout, "trnyPayout", "Payout structure", DefaultPayoutStructure(), "",
             "Edit the values in this list to specify a structure of comma-separated payout percentages (beginning "
             "with 1st place) for various ranges of entrants (2 to 1000). The Paid and Total columns are calculated "
             "automatically."),
      PayoutFractions(ptPick, "trnyPayoutFractions", "Payout fractions", "Yes", kYesNo,
                      "Set to Yes (the default) to allow payouts in 0.01 chip multiples or No for whole number chip "
                      "multiples."),
      PayoutTickets(ptStr, "trnyPayoutTickets", "Payout tickets", "", "",
                    "This is an optional comma-separated list of tickets to pay out, starting with first place. "
                    "Typically used in satellite tournaments so that winners can use ticket as entry into next "
                    "level."),
      UnregLogout(ptPick, "trnyUnregLogout", "Unregister at logout", "No", kYesNo,
                  "When set to Yes, players will be unregistered from the tournament if they log out before it "
                  "starts."),
      Status(ptStr, "trnyGameStatus", "Status", "", "", ""),
      TableGraphic(ptFile, "trnyTableGraphic", "Table graphic", "", "",
                   "Enter the full path of a local image file to use as the table graphic. Leave this value blank to "
                   "use the default system graphic."),
      TableGraphicFinal(ptFile, "trnyTableGraphicFinal", "Final table graphic", "", "",
                        "Enter the full path of a local image file to use as the final table graphic (if tournament "
                        "is multi-table). Leave this value blank to use the regular table graphic at the final "
                        "table."),
      TableColorOn(ptColor, "trnyTableColorOn", "On-table text color", "", "",
                   "On-table text color (chip values). Leave blank to use the default system color."),
      TableColorOff(ptColor, "trnyTableColorOff", "Off-table text color", "", "",
                    "Off-table text color (checkbox controls). Leave blank to use the default system color."),
      Note(ptMemo, "trnyNote", "Note", "", "",
           "This is an optional note field, not seen by the players. 500 characters maximum.") {
  // One pass fills the three lists from the same table, so entry n of each points at the same row
  // until Status goes in below. The body can take member addresses because all rows are fully
  // constructed by now.
  for (const Row& row : kRows) {
    // The lists hold addresses inside this very object. A memberwise copy of the object would
    // carry lists that still point at the source's rows, so changes made through them would land
    // in the wrong object.
    TTrnyProp* prop = &(this->*row.Member);
    PropertyList.emplace_back(row.Stored, prop);
    GridList.emplace_back(row.Grid, prop);
    APIList.emplace_back(row.Api, prop);
  }
  // Status goes second, right after the name, in the grid and API lists but not in PropertyList.
  // It is worked out from the running tournament, so it must not be saved or reset like a setting.
  // This has to follow the loop: begin() + 1 is a valid place only once the list has an entry. The
  // grid and API lists end up one entry longer than PropertyList.
  GridList.insert(GridList.begin() + 1, {"Status", &Status});
  APIList.insert(APIList.begin() + 1, {"Status", &Status});
}

// The caller picks the list, and the same word can succeed in one and fail in another. "Chips"
// finds StartingChips in APIList but matches nothing stored, and "GameID" is a stored name while
// the grid and the API call that row "Name".
TTrnyProp* TTrnySettings::Find(const TTrnyPropList& list, std::string_view name) { return FindProperty(list, name); }

// Walks PropertyList, so Status keeps its last text, and the API work fields of each row are left
// alone too. The default name is blank, which means a freshly reset object fails Validate until it
// is given a name.
void TTrnySettings::ResetDefaults() {
  for (auto& [name, prop] : PropertyList) prop->Value = prop->Default;
}

// Uses PropertyList and so the stored names. Status is not in that list, which keeps a passing
// state such as "Playing: 5 of 9" out of the saved settings.
std::string TTrnySettings::SettingsJson() const { return PropertiesJson(PropertyList); }

// The name is both the key of the saved row and, as "GameID", one of the values inside the JSON,
// both taken from the same field at the same moment. What is saved is what the rows hold now: to
// save a live tournament, call LoadFrom first. The result is that of SaveTournamentRow.
bool TTrnySettings::SaveToDB() { return SaveTournamentRow(GameID.Value, SettingsJson()); }

// Writes all stored settings to the tournament, one setter each, converting the text to the type
// the setter takes. It writes them whether or not they changed, and does no checking across
// fields, so values that Validate would refuse are passed on all the same. Status has no setter
// here, being an output of LoadFrom alone.
void TTrnySettings::SaveTo(TTournament& g) {
  // In list order: GameType is written before MixedList, whose setter falls back to it.
  g.SetGameID(GameID.Value);
  g.SetCreator(Creator.Value);
  g.SetDescription(Description.Value);
  // The second argument is the value used for text that is neither choice. For nearly all switches
  // it agrees with the row's default, as with "Yes" and true here, so unreadable text acts like an
  // untouched setting.
  g.SetAutoStart(YesNoToBool(AutoStart.Value, true));
  g.SetGameType(GameType.Value);
  // The text goes over as it was typed. Validate checks a normalised copy of the list and does not
  // write that back, so the tournament gets the original spelling.
  g.SetMixedList(MixedList.Value);
  g.SetShootout(YesNoToBool(Shootout.Value, false));
  g.SetPassword(Password.Value);
  g.SetPrivateGame(YesNoToBool(PrivateGame.Value, false));
  g.SetPermVisible(PermVisible.Value);
  g.SetPermRegister(PermRegister.Value);
  g.SetPermUnregister(PermUnregister.Value);
  g.SetPermObserve(PermObserve.Value);
  g.SetPermPlayerChat(PermPlayerChat.Value);
  g.SetPermObserverChat(PermObserverChat.Value);
  g.SetSuspendChatAllIn(YesNoToBool(SuspendChatAllIn.Value, false));
  g.SetSeatsPerTable(ReadInt(Seats, "Seats"));
  g.SetMaxEntrants(ReadInt(MaxEntrants, "MaxEntrants"));
  // These two fall back to true although their default is "No". That agrees with Validate, which
  // counts anything but the exact text "No" as on for both, so a setting checked as enabled is
  // also written as enabled.
  g.SetStartFull(YesNoToBool(StartFull.Value, true));
  g.SetStartOnDemand(YesNoToBool(StartOnDemand.Value, true));
  // The same setting goes by three names: the member is StartNow, the setter SetStartMin and the
  // stored key "StartMin". LoadFrom reverses exactly this pairing.
  g.SetStartMin(ReadInt(StartNow, "StartMin"));
  g.SetStartCode(ReadInt(StartCode, "StartCode"));
  g.SetStartTime(StartTime.Value);
  g.SetStartTimeHold(ReadInt(StartTimeHold, "StartTimeHold"));
  g.SetRegMinutes(ReadInt(RegMinutes, "RegMinutes"));
  g.SetLateRegMinutes(ReadInt(LateRegMinutes, "LateRegMinutes"));
  g.SetLatePenalty(ReadInt(LatePenalty, "LatePenalty"));
  g.SetMinPlayers(ReadInt(MinPlayers, "MinPlayers"));
  g.SetRecurMinutes(ReadInt(RecurMinutes, "RecurMinutes"));
  g.SetResetSeconds(ReadInt(ResetSeconds, "ResetSeconds"));
  g.SetMaxRuns(ReadInt(MaxRuns, "MaxRuns"));
  g.SetNoShowMinutes(ReadInt(NoShowMinutes, "NoShowMinutes"));
  g.SetPrimaryCurrency(YesNoToBool(PrimaryCurrency.Value, true));
  // Amounts go through TMoney rather than a floating-point number, so fractions of a chip are
  // carried in whole raw units. All six amount rows are read this way, and LoadFrom turns them
  // back with MoneyText.
  g.SetBuyIn(ReadMoney(BuyIn));
  g.SetBounty(ReadMoney(Bounty));
  g.SetPKOBounty(YesNoToBool(PKOBounty.Value, false));
  g.SetEntryFee(ReadMoney(EntryFee));
  g.SetTicket(Ticket.Value);
  g.SetTicketRequired(YesNoToBool(TicketRequired.Value, false));
  g.SetTicketFunded(YesNoToBool(TicketFunded.Value, false));
  g.SetPrizeBonus(ReadMoney(PrizeBonus));
  // Passed as text and not as a flag, because there are three choices: "Yes", "No" and "Min".
  // AutoChop below is handled the same way for the same reason.
  g.SetMultiplyBonus(MultiplyBonus.Value);
  g.SetStartingChips(ReadInt(StartingChips, "StartingChips"));
  g.SetBonusTicket(BonusTicket.Value);
  g.SetAddOnChips(ReadInt(AddOnChips, "AddOnChips"));
  g.SetTurnClock(ReadInt(TurnClock, "TurnClock"));
  g.SetTurnWarning(ReadInt(TurnWarning, "TurnWarning"));
  g.SetBankClock(ReadInt(BankClock, "BankClock"));
  g.SetBankSync(YesNoToBool(BankSync.Value, true));
  g.SetBankReset(ReadInt(BankReset, "BankReset"));
  g.SetDisconBank(ReadInt(DisconBank, "DisconBank"));
  // The setter takes an unsigned value, and the cast would turn -1 into 4294967295 minutes. The
  // range of 1 to 1000 in Validate is what keeps a negative number from getting here.
  g.SetLevelDuration(static_cast<uint32_t>(ReadInt(LevelDuration, "LevelDuration")));
  g.SetRebuyLevels(ReadInt(RebuyLevels, "RebuyLevels"));
  // The key passed here is "Threshold", not the member's name, in keeping with kRows.
  g.SetRebuyThreshold(ReadInt(RebuyThreshold, "Threshold"));
  g.SetMaxRebuys(ReadInt(MaxRebuys, "MaxRebuys"));
  g.SetRebuyCost(ReadMoney(RebuyCost));
  g.SetRebuyFee(ReadMoney(RebuyFee));
  g.SetMaxReentries(ReadInt(MaxReentries, "MaxReentries"));
  g.SetCanResign(YesNoToBool(CanResign.Value, false));
  g.SetBreakTime(ReadInt(BreakTime, "BreakTime"));
  g.SetBreakInterval(ReadInt(BreakInterval, "BreakInterval"));
  g.SetBreakSync(YesNoToBool(BreakSync.Value, false));
  g.SetAutoChop(AutoChop.Value);
  g.SetPlayerChopMax(ReadInt(PlayerChopMax, "PlayerChopMax"));
  g.SetBringInPercent(ReadInt(BringInPercent, "BringInPercent"));
  g.SetBlinds(Blinds.Value);
  g.SetPayout(Payout.Value);
  g.SetPayoutFractions(YesNoToBool(PayoutFractions.Value, true));
  g.SetPayoutTickets(PayoutTickets.Value);
  g.SetUnregLogout(YesNoToBool(UnregLogout.Value, false));
  g.SetTableGraphic(TableGraphic.Value);
  g.SetTableGraphicFinal(TableGraphicFinal.Value);
  g.SetTableColorOn(TableColorOn.Value);
  g.SetTableColorOff(TableColorOff.Value);
  g.SetNote(Note.Value);
}

// The reverse of SaveTo: overwrites all rows with the tournament's present values, so edits not
// yet saved to the tournament are lost. Numbers, amounts and flags are written in one standard
// form, whatever form was typed before. Calling it after SaveTo shows what the tournament really
// kept, for instance where a setter replaced a value it was given.
void TTrnySettings::LoadFrom(TTournament& g) {
  GameID.Value = g.GameID();
  Creator.Value = g.Creator();
  Description.Value = g.Description();
  AutoStart.Value = YesNoText(g.AutoStart());
  GameType.Value = g.GameType();
  MixedList.Value = g.MixedList();
  Shootout.Value = YesNoText(g.Shootout());
  Password.Value = g.Password();
  PrivateGame.Value = YesNoText(g.PrivateGame());
  PermVisible.Value = g.PermVisible();
  PermRegister.Value = g.PermRegister();
  PermUnregister.Value = g.PermUnregister();
  PermObserve.Value = g.PermObserve();
  PermPlayerChat.Value = g.PermPlayerChat();
  PermObserverChat.Value = g.PermObserverChat();
  SuspendChatAllIn.Value = YesNoText(g.SuspendChatAllIn());
  Seats.Value = IntText(g.SeatsPerTable());
  MaxEntrants.Value = IntText(g.MaxEntrants());
  StartFull.Value = YesNoText(g.StartFull());
  StartOnDemand.Value = YesNoText(g.StartOnDemand());
  // Reads StartMin into StartNow, the counterpart of the call in SaveTo. A getter paired with the
  // wrong row would compile without complaint, since they all yield text.
  StartNow.Value = IntText(g.StartMin());
  StartCode.Value = IntText(g.StartCode());
  StartTime.Value = g.StartTime();
  StartTimeHold.Value = IntText(g.StartTimeHold());
  RegMinutes.Value = IntText(g.RegMinutes());
  LateRegMinutes.Value = IntText(g.LateRegMinutes());
  LatePenalty.Value = IntText(g.LatePenalty());
  MinPlayers.Value = IntText(g.MinPlayers());
  RecurMinutes.Value = IntText(g.RecurMinutes());
  ResetSeconds.Value = IntText(g.ResetSeconds());
  MaxRuns.Value = IntText(g.MaxRuns());
  NoShowMinutes.Value = IntText(g.NoShowMinutes());
  PrimaryCurrency.Value = YesNoText(g.PrimaryCurrency());
  // MoneyText is the partner of the TextToMoney call in ReadMoney. The two have to agree on the
  // format, or an amount would change on its way through LoadFrom and SaveTo.
  BuyIn.Value = MoneyText(g.BuyIn());
  Bounty.Value = MoneyText(g.Bounty());
  PKOBounty.Value = YesNoText(g.PKOBounty());
  EntryFee.Value = MoneyText(g.EntryFee());
  Ticket.Value = g.Ticket();
  TicketRequired.Value = YesNoText(g.TicketRequired());
  TicketFunded.Value = YesNoText(g.TicketFunded());
  PrizeBonus.Value = MoneyText(g.PrizeBonus());
  MultiplyBonus.Value = g.MultiplyBonus();
  StartingChips.Value = IntText(g.StartingChips());
  BonusTicket.Value = g.BonusTicket();
  AddOnChips.Value = IntText(g.AddOnChips());
  TurnClock.Value = IntText(g.TurnClock());
  TurnWarning.Value = IntText(g.TurnWarning());
  BankClock.Value = IntText(g.BankClock());
  BankSync.Value = YesNoText(g.BankSync());
  BankReset.Value = IntText(g.BankReset());
  DisconBank.Value = IntText(g.DisconBank());
  LevelDuration.Value = IntText(g.LevelDuration());
  RebuyLevels.Value = IntText(g.RebuyLevels());
  RebuyThreshold.Value = IntText(g.RebuyThreshold());
  MaxRebuys.Value = IntText(g.MaxRebuys());
  RebuyCost.Value = MoneyText(g.RebuyCost());
  RebuyFee.Value = MoneyText(g.RebuyFee());
  MaxReentries.Value = IntText(g.MaxReentries());
  CanResign.Value = YesNoText(g.CanResign());
  BreakTime.Value = IntText(g.BreakTime());
  BreakInterval.Value = IntText(g.BreakInterval());
  BreakSync.Value = YesNoText(g.BreakSync());
  AutoChop.Value = g.AutoChop();
  PlayerChopMax.Value = IntText(g.PlayerChopMax());
  BringInPercent.Value = IntText(g.BringInPercent());
  Blinds.Value = g.Blinds();
  Payout.Value = g.Payout();
  PayoutFractions.Value = YesNoText(g.PayoutFractions());
  PayoutTickets.Value = g.PayoutTickets();
  UnregLogout.Value = YesNoText(g.UnregLogout());
  TableGraphic.Value = g.TableGraphic();
  TableGraphicFinal.Value = g.TableGraphicFinal();
  TableColorOn.Value = g.TableColorOn();
  TableColorOff.Value = g.TableColorOff();
  Note.Value = g.Note();
  // A snapshot taken at this call. It does not follow the tournament afterwards, so a display has
  // to call LoadFrom again to see a new state or player count.
  Status.Value = StatusText(g);
}

// --- Validation

bool HasZeroAnte(const std::string& Blinds) {
  // Blank text is turned into an empty list here instead of being left to SplitText, so the test
  // below does not depend on how that splits an empty string.
  const std::vector<std::string> items = Trim(Blinds).empty() ? std::vector<std::string>() : SplitText(Blinds, ",");
  // A schedule with no levels has no ante to collect, so it counts as zero ante and an ante game
  // with a blank schedule is refused.
  if (items.empty()) return true;
  for (const std::string& item : items) {
    // Cuts off the first field, then the second: "25/50/5" leaves "50/5" and after that "5".
    const size_t first = item.find('/');
    const std::string rest = first == std::string::npos ? item : item.substr(first + 1);
    const size_t second = rest.find('/');
    // When there is no second slash, what is left after the first cut is taken as the ante, so
    // "25/50" is judged by its 50. The 99-character limit merely bounds the text handed to the
    // number reader.
    std::string ante = second == std::string::npos ? rest : Utf8Left(rest.substr(second + 1), 99);
    // The fallback 0 makes a level whose ante is missing or is not a number count as zero, so the
    // doubtful case is refused along with the real zero. One such level settles the answer for the
    // whole schedule.
    if (TextToInt(Trim(ante), 0) == 0) return true;
  }
  return false;
}

namespace {

// An amount is fractional when its raw value is not a multiple of the raw value of one whole unit:
// 1500 leaves no remainder, 1500.50 leaves half a unit. Taking the divisor from TMoney itself
// keeps this right if its scale ever changes. An empty list gives false.
bool HasFractionalMoney(std::initializer_list<TMoney> amounts) {
  for (const TMoney m : amounts)
    if (m.Raw() % TMoney::FromUnits(1).Raw() != 0) return true;
  return false;
}

// True for an ordinary file, or a link that leads to one; a folder gives false. Any failure of
// stat also gives false, so a file in a folder this process may not search is reported just like a
// missing one. The path is used as given, which is why Validate trims it first.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Returns an empty string when all rules hold, otherwise the message of the first one broken, so a
// user with several mistakes sees them one at a time. It changes nothing in the rows. First all
// values are read into locals, then the game's families are worked out, then the rules run from
// top to bottom. The order is part of the logic: some rules rely on earlier ones having passed.
// VStrict adds the checks that the graphic files exist.
std::string TTrnySettings::Validate(bool VStrict) {
  // Every value read once; what cannot be read falls back to a value that fails its own rule.
  const int seats = PropertyIntOr(Seats, -1), maxEntrants = PropertyIntOr(MaxEntrants, -1);
  // The fallback -1 lies below the allowed range of both values, so text that is not a number is
  // reported with the same message as a number out of range.
  const int startMin = PropertyIntOr(StartNow, -1), startCode = PropertyIntOr(StartCode, -1);
  const int startHold = PropertyIntOr(StartTimeHold, -1), regMinutes = PropertyIntOr(RegMinutes, -1);
  // Late penalty cannot use -1 as its fallback, because a negative value is legal and means a
  // deduction per minute. -999999 lies below the -100000 limit further down and so is refused
  // there.
  const int lateReg = PropertyIntOr(LateRegMinutes, -1), latePenalty = PropertyIntOr(LatePenalty, -999999);
  const int minPlayers = PropertyIntOr(MinPlayers, -1), recur = PropertyIntOr(RecurMinutes, -1);
  const int resetSeconds = PropertyIntOr(ResetSeconds, -1), maxRuns = PropertyIntOr(MaxRuns, -1);
  const int noShow = PropertyIntOr(NoShowMinutes, -1), rebuyLevels = PropertyIntOr(RebuyLevels, -1);
  // For rebuys -1 is a real choice, unlimited, so unreadable text becomes -2, which the lower
  // limit of -1 rejects.
  const int threshold = PropertyIntOr(RebuyThreshold, -1), maxRebuys = PropertyIntOr(MaxRebuys, -2);
  const int maxReentries = PropertyIntOr(MaxReentries, -1), bringIn = PropertyIntOr(BringInPercent, -1);
  const int startingChips = PropertyIntOr(StartingChips, -1), addOnChips = PropertyIntOr(AddOnChips, -1);
  const int turnClock = PropertyIntOr(TurnClock, -1), turnWarning = PropertyIntOr(TurnWarning, -1);
  const int bankClock = PropertyIntOr(BankClock, -1), disconBank = PropertyIntOr(DisconBank, -1);
  const int bankReset = PropertyIntOr(BankReset, -1), levelDuration = PropertyIntOr(LevelDuration, -1);
  const int chopMax = PropertyIntOr(PlayerChopMax, -1), breakTime = PropertyIntOr(BreakTime, -1);
  const int breakInterval = PropertyIntOr(BreakInterval, -1);
  // One whole unit below zero serves as the mark for an unreadable amount. Each of the six amounts
  // has a "cannot be less than 0" rule that catches it, so a mistyped amount gets that message.
  const TMoney unreadable = TMoney::FromUnits(-1);
  const TMoney buyIn = PropertyMoneyOr(BuyIn, unreadable), entryFee = PropertyMoneyOr(EntryFee, unreadable);
  const TMoney bounty = PropertyMoneyOr(Bounty, unreadable), prizeBonus = PropertyMoneyOr(PrizeBonus, unreadable);
  const TMoney rebuyCost = PropertyMoneyOr(RebuyCost, unreadable), rebuyFee = PropertyMoneyOr(RebuyFee, unreadable);
  const bool payoutFractions = YesNoToBool(PayoutFractions.Value, true);
  const bool breakSync = YesNoToBool(BreakSync.Value, false), isPrivate = YesNoToBool(PrivateGame.Value, false);
  const bool shootout = YesNoToBool(Shootout.Value, false), pko = YesNoToBool(PKOBounty.Value, false);
  const bool ticketRequired = YesNoToBool(TicketRequired.Value, false);
  const bool ticketFunded = YesNoToBool(TicketFunded.Value, false);
  // Compared with the exact text "No" instead of going through YesNoToBool: blank or unknown text
  // counts as on, so the stricter rules for these settings apply to it. For autoChop this is also
  // what lets both "Equal" and "50/50" count as enabled.
  const bool canResign = CanResign.Value != "No", startFull = StartFull.Value != "No";
  const bool onDemand = StartOnDemand.Value != "No", autoChop = AutoChop.Value != "No";
  // Spaces alone count as no ticket, so a field that merely looks empty does not switch on the
  // rules for ticketed play.
  const bool ticketSet = !Trim(Ticket.Value).empty(), payoutTicketsSet = !Trim(PayoutTickets.Value).empty();
  const TMoney billion = TMoney::FromUnits(1000000000);

  // The game's families.
  const int index = GameTypeIndex(GameType.Value);
  // Normalised once, so that the count and the family tests below all look at the same list.
  const std::string list = NormalizeGameList(MixedList.Value);
  const int listCount = CommaItemCount(list);
  // Decides whether the list counts at all. The family tests below consult it only for a mixed
  // game, so leftover text in the Mixed field cannot impose limits on a single game; a rule
  // further down rejects that leftover itself.
  const bool mixed = GameType.Value == "Mixed";
  // The ranges are places in the shared game-name table: 4 to 6 and 39 to 41 are the 6+ Hold'em
  // and the Stud and Razz games named in the message below. Inserting or moving a name in that
  // table shifts them silently, so the ranges here must be moved with it.
  const bool needsAntes = (index >= 4 && index <= 6) || (index >= 39 && index <= 41);
  // For a mix, one game of a family is enough to set the flag. The seat count holds for the whole
  // tournament, so the tightest game in the list decides: with one Stud game among others, a table
  // has at most 8 seats.
  const bool stud = (index >= 39 && index <= 41) || (mixed && HasStudGame(list));
  const bool omaha5 = (index >= 15 && index <= 22) || (mixed && HasOmaha5Game(list));
  const bool omaha6 = (index >= 23 && index <= 30) || (mixed && HasOmaha6Game(list));
  const bool courchevel = (index >= 31 && index <= 38) || (mixed && HasCourchevelGame(list));
  // A reference, not a copy. The name is checked exactly as it stands in the row, because SaveToDB
  // and SaveTo use it untrimmed as well.
  const std::string& id = GameID.Value;

  if (needsAntes && HasZeroAnte(Blinds.Value))
    return "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games";
  // Tested before the blank check, so a name made of spaces alone gets this message and the next
  // one is left for a truly empty name. Once this has passed, Trim(id) equals id in the lines that
  // follow.
  if (id != Trim(id)) return "Tournament name cannot have leading or trailing spaces";
  if (Trim(id).empty()) return "No tournament name specified";
  if (Trim(id) == "*") return "Invalid tournament name specified";
  // Counted in characters, not bytes: 40 accented letters take 80 bytes in UTF-8 and still fit.
  // The description and note limits are measured the same way.
  if (Utf8Length(id) > 40) return "Tournament name cannot exceed 40 characters in length";
  // Password and permissions are two ways of limiting entry, and these rules keep them apart.
  // Private needs a password, a password excludes the register and unregister permissions, and an
  // observe permission needs a register permission. Together they also mean that an observe
  // permission cannot be combined with a password.
  if (Password.Value.empty() && isPrivate) return "Private setting must be \"No\" if password is blank";
  if (!Password.Value.empty() && (!PermRegister.Value.empty() || !PermUnregister.Value.empty()))
    return "Register/unregister permissions must be blank if password is set";
  if (!PermObserve.Value.empty() && PermRegister.Value.empty())
    return "Observe permission must be blank if register permission is blank";
  // The six permissions pass true and the tickets below pass false. This matches the help texts,
  // where a permission may start with a dash to exclude holders of the token and a ticket has no
  // such form.
  if (!IsTokenText(PermVisible.Value, true)) return "Invalid visible permission";
  if (!IsTokenText(PermRegister.Value, true)) return "Invalid register permission";
  if (!IsTokenText(PermUnregister.Value, true)) return "Invalid unregister permission";
  if (!IsTokenText(PermObserve.Value, true)) return "Invalid observe permission";
  if (!IsTokenText(PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!IsTokenText(PermObserverChat.Value, true)) return "Invalid chat permission";
  if (!IsTokenText(Ticket.Value, false)) return "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (!IsTokenText(BonusTicket.Value, false))
    return "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (shootout && !BonusTicket.Value.empty()) return "Bonus ticket not allowed in shootout tournament";
  if (!ticketSet && ticketRequired) return "Ticket Required must be No when Ticket is blank";
  if (!ticketSet && ticketFunded) return "Ticket Funded must be No when Ticket is blank";
  if (Utf8Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf8Length(Note.Value) > 500) return "Note cannot exceed 500 characters";
  // A mix needs two games or more to alternate between, and a single game needs an empty list.
  // Both rules come before the pick list check, so an unknown game name with a filled list is
  // first reported as a Mixed problem.
  if (mixed && listCount < 2) return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!mixed && listCount >= 1) return "Mixed property must be blank when Game type is not set to Mixed";
  if (!InPickList(GameType.PickList, GameType.Value)) return "Invalid Game Type specified";
  // Has to stay ahead of the next rule, which divides by seats. An unreadable count is -1 by now
  // and stops here, as does 0, which would otherwise be a division by zero.
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  // Places come in full tables: with 9 seats, 18 and 27 pass and 20 does not. An unreadable
  // maximum is -1, which leaves a remainder of -1 for any seat count from 2 to 10 and is refused
  // here.
  if (maxEntrants % seats != 0) return "Max entrants must be a multiple of the seats per table setting";
  // A shootout merges the winners of separate tables, so it needs at least two. With the default 9
  // seats the smallest maximum is 18, which means switching a default tournament to shootout also
  // requires raising its default maximum of 9.
  if (shootout && maxEntrants < 2 * seats)
    return "Max entrants cannot be less than twice the seats per table setting for shootout format";
  // At most 100 tables, so the ceiling moves with the seat count: 900 entrants with 9 seats and
  // 1000 with 10.
  if (maxEntrants > 100 * seats) return "Max entrants cannot exceed 100 times seats per table setting";
  if (stud && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  // The card count bears this limit out: ten hands of five cards and a five-card board need 55
  // cards from a deck of 52, nine hands need 50. For six-card hands, eight would need 53 and seven
  // need 47.
  if (omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  // Measured against the seats of one table and not against the maximum entrants. With 9 seats and
  // 27 places, 9 is still the highest value allowed; 0 turns the feature off.
  if (startMin < 0 || startMin > seats) return "The Start Now count cannot exceed the Seat count";
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
  // The rules after this compare the start time with the exact text "0000-00-00 00:00", so that
  // spelling alone means "no fixed start".
  if (!IsValidDateTimeText(StartTime.Value)) return "Start time must in the form: YYYY-MM-DD HH:MM";
  if (startHold < 0 || startHold > 30) return "Start time hold must be a number from 0 to 30";
  if (regMinutes < -1 || regMinutes > 999999) return "Registration period must be from -1 to 999999 minutes";
  // The registration period counts back from the start time and means nothing without one. This
  // covers -1 as well, so registration cannot be held back until the current run ends unless a
  // start time is set.
  if (regMinutes != 0 && StartTime.Value == "0000-00-00 00:00")
    return "Registration period must be 0 when Start time is 0000-00-00 00:00";
  if (lateReg < 0 || lateReg > 999999) return "Late registration must be from 0 to 999999 minutes";
  if (lateReg > 0 && shootout) return "Late registration must be 0 for shootout tournaments";
  // Combined with the rule above, this makes on-demand shootouts impossible: a shootout needs late
  // registration at 0 and on-demand needs it above 0.
  if (lateReg == 0 && onDemand) return "Late registration must be enabled for on-demand tournaments";
  // The tournament starts as soon as the minimum is reached, so there must be places left for the
  // late entries required above. With the default 9 places, a minimum of 8 passes and 9 does not.
  if (onDemand && minPlayers >= maxEntrants)
    return "Maximum entrants must be greater than Minimum players when Start on demand is enabled";
  if (startFull && onDemand) return "Start when full and Start on demand settings cannot be enabled at the same time";
  // Starting by head count and starting by the clock exclude each other. As a registration period
  // needs a start time, either of these two settings also forces that period to 0.
  if ((startFull || onDemand) && StartTime.Value != "0000-00-00 00:00")
    return "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are enabled";
  if (minPlayers < 2 || minPlayers > 1000) return "Min Players must be a number from 2 to 1000";
  if (recur < 0 || recur > 999999) return "Recur minutes must be a number from 0 to 999999";
  if (resetSeconds < 10 || resetSeconds > 999999) return "Reset seconds must be a number from 10 to 999999";
  if (maxRuns < 0 || maxRuns > 999999) return "Maximum runs must be a number from 0 to 999999";
  if (noShow < 0 || noShow > 999999) return "No-show minutes must be a number from 0 to 999999";
  if (rebuyLevels < 0 || rebuyLevels > 1000) return "Rebuy levels must be a number from 0 to 1000";
  // This and the later rules tie the rebuy settings together. A rebuy period must offer something,
  // rebuys or an add-on, and neither may be set without a period. A period of 3 levels with 0
  // rebuys and 1000 add-on chips is therefore accepted, and the same with 0 add-on chips is not.
  if (rebuyLevels > 0 && maxRebuys == 0 && addOnChips == 0)
    return "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0";
  if (rebuyLevels > 0 && shootout) return "Rebuy levels must be 0 for shootout tournaments";
  if (threshold < 0 || threshold > 999999) return "Rebuy threshold must be a number from 0 to 999999";
  if (maxRebuys < -1 || maxRebuys > 999999) return "Max rebuys must be a number from -1 to 999999";
  if (maxRebuys != 0 && rebuyLevels == 0) return "Max rebuys must be 0 if Rebuy levels is 0";
  if (maxReentries < 0 || maxReentries > 100) return "Max re-entries must be a number from 0 to 100";
  // Re-entry and rebuy are alternatives, and re-entry takes place during late registration. Since
  // a shootout has no late registration, the two rules here also keep re-entries out of shootouts.
  if (maxReentries > 0 && maxRebuys != 0) return "Max re-entries must be 0 when rebuys are enabled";
  if (maxReentries > 0 && lateReg == 0) return "Max re-entries must be 0 when Late Registration is 0";
  if (buyIn < TMoney()) return "Buy-in value cannot be less than 0";
  if (buyIn > billion) return "Buy-in value cannot exceed 1 billion";
  if (entryFee < TMoney()) return "Entry fee cannot be less than 0";
  if (entryFee > billion) return "Entry fee value cannot exceed 1 billion";
  if (bounty < TMoney()) return "Bounty cannot be less than 0";
  // The bounty is a part of the buy-in, so it may equal it but not exceed it. The buy-in has
  // passed its own limits by now, which is why the bounty needs no separate ceiling of 1 billion.
  if (bounty > buyIn) return "Bounty cannot exceed the Buy-in value";
  if (bounty > TMoney() && maxRebuys != 0) return "Bounty must be 0 in a rebuy tournament";
  // With tickets neither required nor funded, a ticket holder enters without paying and brings no
  // money for the bounty on their head. Requiring or funding tickets lifts the ban.
  if (bounty > TMoney() && ticketSet && !ticketRequired && !ticketFunded)
    return "Bounty must be 0 when tickets are not required and not funded";
  if (bounty > TMoney() && canResign) return "Can Resign must be disabled for bounty tournaments";
  if (prizeBonus < TMoney()) return "Prize bonus cannot be less than 0";
  if (prizeBonus > billion) return "Prize bonus cannot exceed 1 billion";
  if (rebuyCost < TMoney()) return "Rebuy cost value cannot be less than 0";
  if (rebuyCost > billion) return "Rebuy cost value cannot exceed 1 billion";
  if (rebuyFee < TMoney()) return "Rebuy fee cannot be less than 0";
  if (rebuyFee > billion) return "Rebuy fee value cannot exceed 1 billion";
  // Turning fractions off is refused when one of these five amounts has a fractional part itself,
  // as a fee of 0.50 would. All five have passed their range rules by now, so the -1 mark for
  // unreadable text does not get this far.
  if (!payoutFractions && HasFractionalMoney({buyIn, entryFee, rebuyCost, rebuyFee, prizeBonus}))
    return "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus "
           "have fractional values";
  // Checked for Stud and Razz, alone or within a mix, because other games have no bring-in. For
  // them the field may hold anything and is not reported.
  if (stud && bringIn < 1) return "Bring-in percent must be greater than 0";
  if (stud && bringIn >= 100) return "Bring-in percent must be less than 100";
  if (startingChips < 10 || startingChips > 100000) return "Starting Chips must be from 10 to 100000";
  // This is where the -999999 mark for unreadable text is caught. It also bounds the size of the
  // value before it is negated and multiplied below.
  if (latePenalty < -100000) return "Late Penalty value is invalid";
  if (latePenalty != 0 && lateReg == 0) return "Late Penalty must be 0 when Late Registration is 0";
  // A positive penalty is taken once. With 1500 starting chips, 750 is the most allowed; the
  // halving rounds down, so 1501 chips give 750 as well.
  if (latePenalty > 0 && latePenalty > startingChips / 2) return "Late penalty cannot exceed half of Starting Chips";
  // A negative penalty grows with each minute, so the worst case is the full late registration
  // period: -10 over 60 minutes costs 600, within half of 1500, and -10 over 90 minutes costs 900
  // and is refused. The product is formed in 64 bits because 100000 times 999999 would overflow an
  // int.
  if (latePenalty < 0 && static_cast<int64_t>(-latePenalty) * lateReg > startingChips / 2)
    return "Late penalty times Late registration cannot exceed half of Start Chips";
  if (addOnChips < 0 || addOnChips > 200000) return "Add-on Chips must be from 0 to 200000";
  if (addOnChips > 0 && rebuyLevels == 0) return "Add-on Chips must be 0 if Rebuy Levels is 0";
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  // The warning has to come before the clock runs out, so it must be less than the whole turn.
  // With the clock limited to 10 to 120 seconds and the minimum of 5 below, the widest range is 5
  // to 119.
  if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
  if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
  if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  if (levelDuration < 1 || levelDuration > 1000) return "Level Duration must be from 1 to 1000 minutes";
  // 0 means no chop, and 1 is refused because an agreement takes two. The next rule sets the upper
  // end at one table, which leaves 2 up to the seat count.
  if (chopMax < 0 || chopMax == 1) return "Invalid Player Chop Max value";
  if (chopMax > seats) return "Player Chop Max cannot exceed Seats per Table";
  // A player chop is the most restricted of the payout choices: it excludes the automatic chop,
  // payout tickets and progressive bounties. All of these apply only when it is switched on, so a
  // chop maximum of 0 passes whatever the others are.
  if (autoChop && chopMax != 0) return "Player Chop Max must be 0 when Auto Chop is enabled";
  if (payoutTicketsSet && chopMax != 0) return "Cannot have payout tickets when Player Chop Max is enabled";
  if (chopMax != 0 && pko) return "Player Chop Max must be 0 when PKO Bounty is enabled";
  // Looks at the disk of the machine this runs on, and only in strict mode, so settings can still
  // be accepted where the picture is absent. A blank path means the default graphic and is not
  // looked up.
  if (VStrict && !Trim(TableGraphic.Value).empty() && !FileExists(Trim(TableGraphic.Value)))
    return "Table graphic file not found";
  if (VStrict && !Trim(TableGraphicFinal.Value).empty() && !FileExists(Trim(TableGraphicFinal.Value)))
    return "Final table graphic file not found";
  if (breakTime < 0 || breakTime > 60) return "Break Time must be from 0 to 60 minutes";
  // The interval has two meanings and so two ranges. With sync on it is a minute of the hour,
  // where 0 is the full hour and valid; with sync off it is a number of levels, where 0 would mean
  // no distance between breaks. Changing the sync switch alone can thus make a stored interval
  // such as 0 or 90 invalid.
  if (breakSync && (breakInterval < 0 || breakInterval > 59))
    return "Break Interval must be from 0 to 59 when Break Sync is true";
  if (!breakSync && (breakInterval < 1 || breakInterval > 1000))
    return "Break Interval must be from 1 to 1000 when Break Sync is false";
  // Each ticket is trimmed before the test, so "Gold, Silver" is as good as "Gold,Silver". The row
  // itself keeps its spaces, and SaveTo passes them on.
  for (const std::string& item : SplitText(PayoutTickets.Value, ","))
    if (!IsTokenText(Trim(item), false))
      return "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)";
  // The empty string is the sign of success, so callers test for empty and show anything else to
  // the user as it is.
  return std::string();
}
