// The tournament property table's rules: one case per rule, each giving its exact message as the
// first rule that fails, on the defaults with a name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tournaments/TTrnySettings.h"

namespace {

// One trial of the validator: edits laid over otherwise valid settings, and the text that Validate
// must then return. The pairs are applied in order, so a key listed twice would end up with its
// last text.
struct Case {
  // The values stay text, as the property table stores them, so a case can hold input that is no
  // number at all, such as "x" for Seats, or a different spelling of a flag, such as "yes".
  std::vector<std::pair<std::string, std::string>> Values;  // stored key -> text, over the defaults
  // Compared as a whole string, so the wording, capitals and punctuation of a message are part of
  // what is tested; rewording one in the validator means changing it here too.
  std::string Message;                                      // empty: valid
};

// Builds fresh settings on each call, so no case can affect the next, then overwrites the named
// properties and returns the validator's first message. The strict argument is passed straight on;
// the tables below rely on its default of true, and one check passes false.
std::string ValidateWith(const Case& c, bool strict = true) {
  TTrnySettings s;
  // A name is needed before any other rule can be tried alone, since unnamed defaults already
  // fail. It is set ahead of the loop so that the cases about the name can still replace it.
  s.GameID.Value = "Cup";
  for (const auto& [key, value] : c.Values) {
    TTrnyProp* prop = TTrnySettings::Find(s.PropertyList, key);
    // A misspelled key must not leave the defaults untouched and pass as valid. This text equals
    // none of the expected messages, the empty one included, so such a case fails and names the
    // key.
    if (!prop) return "no property " + key;
    // Writes through the pointer into the property of s itself, with no check on the way in;
    // malformed text therefore gets as far as Validate, which has to report it.
    prop->Value = value;
  }
  return s.Validate(strict);
}

// One character over the 40 allowed in a name. The parentheses matter: with braces the two
// arguments would be taken as a list of characters and give a string of length 2.
const std::string k41(41, 'n');
// One character over the limit of 500 that Description and Note share, so both cases use it.
const std::string k501(501, 'd');
// Two levels with antes of 5 and 10. Stud and Razz cases need them to get past the ante rule and
// reach the later rules on seats and bring-in.
const char* kStudBlinds = "10/20/5, 20/40/10";

TEST(TrnyValidate, TheDefaultsWithANameAreValid) {
  // Guards the base that the other cases stand on: if the named defaults stopped being valid,
  // their own message could hide the rule a case is meant to reach.
  EXPECT_EQ(ValidateWith({}), "");
  TTrnySettings s;
  // The same defaults without the name fail, which shows that the name is the one thing
  // ValidateWith has to supply.
  EXPECT_EQ(s.Validate(true), "No tournament name specified");
}

// Only the first failing rule is reported, so a case must satisfy the rules checked before its
// own. Shootout alone stops at the max entrants rule; adding MaxEntrants 18, twice the 9 default
// seats, lets the next cases reach the late registration and rebuy rules. Some cases break two
// rules and so pin their order: Limit Stud alone has both zero antes and 9 seats, and the ante
// message must win.
TEST(TrnyValidate, EachRuleGivesItsMessageFirst) {
  // Many expectations depend on the defaults, so changing a default can break cases that do not
  // name it. Nine seats is why 20 entrants is no multiple and why a StartMin or PlayerChopMax of
  // 10 is too many. Limits are often passed by the smallest step: 1010 entrants at 10 seats is a
  // multiple of 10 but above 100 x 10. A LatePenalty of -50 over 20 minutes comes to 1000, more
  // than half of the starting chips.
  const std::vector<Case> cases = {
      {{{"GameType", "Limit Stud"}}, "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"Blinds", "10/20/5, 20/40/0"}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameID", " Cup"}}, "Tournament name cannot have leading or trailing spaces"},
      {{{"GameID", ""}}, "No tournament name specified"},
      {{{"GameID", "*"}}, "Invalid tournament name specified"},
      {{{"GameID", k41}}, "Tournament name cannot exceed 40 characters in length"},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"Password", "pw"}, {"PermUnregister", "vip"}}, "Register/unregister permissions must be blank if password is set"},
      {{{"PermObserve", "vip"}}, "Observe permission must be blank if register permission is blank"},
      {{{"PermVisible", "a b"}}, "Invalid visible permission"},
      {{{"PermRegister", "-"}}, "Invalid register permission"},
      {{{"PermUnregister", "x_y"}}, "Invalid unregister permission"},
      {{{"PermRegister", "vip"}, {"PermObserve", "-"}}, "Invalid observe permission"},
      {{{"PermPlayerChat", "abcdefghijklmnop"}}, "Invalid chat permission"},
      {{{"PermObserverChat", "a.b"}}, "Invalid chat permission"},
      {{{"Ticket", "-Gold"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"Ticket", "abcdefghijklmnop"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"Ticket", "Go ld"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"BonusTicket", "Bonus_1"}}, "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"Shootout", "Yes"}, {"BonusTicket", "Bonus"}}, "Bonus ticket not allowed in shootout tournament"},
      {{{"TicketRequired", "Yes"}}, "Ticket Required must be No when Ticket is blank"},
      {{{"TicketFunded", "Yes"}}, "Ticket Funded must be No when Ticket is blank"},
      {{{"Description", k501}}, "Description cannot exceed 500 characters"},
      {{{"Note", k501}}, "Note cannot exceed 500 characters"},
      {{{"GameType", "Mixed"}, {"MixedList", "Limit Razz, Nonsense"}},
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"MixedList", "Limit Razz, Limit Stud"}}, "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"GameType", "Cap Limit Hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"Seats", "11"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "x"}}, "Seat count must be from 2 to 10"},
      {{{"MaxEntrants", "20"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"Shootout", "Yes"}}, "Max entrants cannot be less than twice the seats per table setting for shootout format"},
      {{{"Seats", "10"}, {"MaxEntrants", "1010"}}, "Max entrants cannot exceed 100 times seats per table setting"},
      {{{"GameType", "Limit Stud"}, {"Blinds", kStudBlinds}}, "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Mixed"}, {"MixedList", "limit stud, Limit Hold'em"}},
       "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Pot Limit Omaha-5"}, {"Seats", "10"}, {"MaxEntrants", "10"}},
       "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"GameType", "Pot Limit Omaha-6"}, {"Seats", "8"}, {"MaxEntrants", "8"}},
       "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "No Limit Courchevel"}, {"Seats", "10"}, {"MaxEntrants", "10"}},
       "Seat count cannot exceed 9 for Courchevel games"},
      {{{"StartMin", "10"}}, "The Start Now count cannot exceed the Seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"StartTime", "2024-13-01 10:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2024-01-01 10:00:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTimeHold", "31"}}, "Start time hold must be a number from 0 to 30"},
      {{{"RegMinutes", "-2"}}, "Registration period must be from -1 to 999999 minutes"},
      {{{"RegMinutes", "10"}}, "Registration period must be 0 when Start time is 0000-00-00 00:00"},
      {{{"LateRegMinutes", "-1"}}, "Late registration must be from 0 to 999999 minutes"},
      {{{"Shootout", "Yes"}, {"MaxEntrants", "18"}, {"LateRegMinutes", "5"}},
       "Late registration must be 0 for shootout tournaments"},
      {{{"StartOnDemand", "Yes"}}, "Late registration must be enabled for on-demand tournaments"},
      {{{"StartOnDemand", "Yes"}, {"LateRegMinutes", "5"}, {"MinPlayers", "9"}},
       "Maximum entrants must be greater than Minimum players when Start on demand is enabled"},
      {{{"StartFull", "Yes"}, {"StartOnDemand", "yes"}, {"LateRegMinutes", "5"}},
       "Start when full and Start on demand settings cannot be enabled at the same time"},
      {{{"StartFull", "Yes"}, {"StartTime", "2099-01-01 10:00"}},
       "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are enabled"},
      {{{"MinPlayers", "1"}}, "Min Players must be a number from 2 to 1000"},
      {{{"RecurMinutes", "1000000"}}, "Recur minutes must be a number from 0 to 999999"},
      {{{"ResetSeconds", "9"}}, "Reset seconds must be a number from 10 to 999999"},
      {{{"MaxRuns", "-1"}}, "Maximum runs must be a number from 0 to 999999"},
      {{{"NoShowMinutes", "x"}}, "No-show minutes must be a number from 0 to 999999"},
      {{{"RebuyLevels", "1001"}}, "Rebuy levels must be a number from 0 to 1000"},
      {{{"RebuyLevels", "2"}}, "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0"},
      {{{"Shootout", "Yes"}, {"MaxEntrants", "18"}, {"RebuyLevels", "2"}, {"MaxRebuys", "1"}},
       "Rebuy levels must be 0 for shootout tournaments"},
      {{{"Threshold", "-1"}}, "Rebuy threshold must be a number from 0 to 999999"},
      {{{"MaxRebuys", "x"}}, "Max rebuys must be a number from -1 to 999999"},
      {{{"MaxRebuys", "1"}}, "Max rebuys must be 0 if Rebuy levels is 0"},
      {{{"MaxReentries", "101"}}, "Max re-entries must be a number from 0 to 100"},
      {{{"MaxReentries", "1"}, {"RebuyLevels", "2"}, {"MaxRebuys", "1"}},
       "Max re-entries must be 0 when rebuys are enabled"},
      {{{"MaxReentries", "1"}}, "Max re-entries must be 0 when Late Registration is 0"},
      {{{"BuyIn", "-1"}}, "Buy-in value cannot be less than 0"},
      {{{"BuyIn", "x"}}, "Buy-in value cannot be less than 0"},
      {{{"BuyIn", "1000000000.01"}}, "Buy-in value cannot exceed 1 billion"},
      {{{"EntryFee", "-0.01"}}, "Entry fee cannot be less than 0"},
      {{{"EntryFee", "1000000001"}}, "Entry fee value cannot exceed 1 billion"},
      {{{"Bounty", "-1"}}, "Bounty cannot be less than 0"},
      {{{"Bounty", "1600"}}, "Bounty cannot exceed the Buy-in value"},
      {{{"Bounty", "100"}, {"RebuyLevels", "2"}, {"MaxRebuys", "1"}}, "Bounty must be 0 in a rebuy tournament"},
      {{{"Bounty", "100"}, {"Ticket", "Gold"}}, "Bounty must be 0 when tickets are not required and not funded"},
      {{{"Bounty", "100"}, {"CanResign", "yes"}}, "Can Resign must be disabled for bounty tournaments"},
      {{{"PrizeBonus", "-5"}}, "Prize bonus cannot be less than 0"},
      {{{"PrizeBonus", "2000000000"}}, "Prize bonus cannot exceed 1 billion"},
      {{{"RebuyCost", "-1"}}, "Rebuy cost value cannot be less than 0"},
      {{{"RebuyCost", "1000000000.5"}}, "Rebuy cost value cannot exceed 1 billion"},
      {{{"RebuyFee", "-1"}}, "Rebuy fee cannot be less than 0"},
      {{{"RebuyFee", "1000000000.01"}}, "Rebuy fee value cannot exceed 1 billion"},
      {{{"PayoutFractions", "No"}, {"BuyIn", "1500.50"}},
       "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus have "
       "fractional values"},
      {{{"GameType", "Limit Stud"}, {"Blinds", kStudBlinds}, {"Seats", "8"}, {"MaxEntrants", "8"},
        {"BringInPercent", "0"}},
       "Bring-in percent must be greater than 0"},
      {{{"GameType", "Limit Razz"}, {"Blinds", kStudBlinds}, {"Seats", "8"}, {"MaxEntrants", "8"},
        {"BringInPercent", "100"}},
       "Bring-in percent must be less than 100"},
      {{{"StartingChips", "9"}}, "Starting Chips must be from 10 to 100000"},
      {{{"LatePenalty", "-100001"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "x"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "10"}}, "Late Penalty must be 0 when Late Registration is 0"},
      {{{"LateRegMinutes", "20"}, {"LatePenalty", "751"}}, "Late penalty cannot exceed half of Starting Chips"},
      {{{"LateRegMinutes", "20"}, {"LatePenalty", "-50"}},
       "Late penalty times Late registration cannot exceed half of Start Chips"},
      {{{"AddOnChips", "200001"}}, "Add-on Chips must be from 0 to 200000"},
      {{{"AddOnChips", "100"}}, "Add-on Chips must be 0 if Rebuy Levels is 0"},
      {{{"TurnClock", "9"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"BankClock", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "-1"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"LevelDuration", "0"}}, "Level Duration must be from 1 to 1000 minutes"},
      {{{"PlayerChopMax", "1"}}, "Invalid Player Chop Max value"},
      {{{"PlayerChopMax", "10"}}, "Player Chop Max cannot exceed Seats per Table"},
      {{{"PlayerChopMax", "2"}, {"AutoChop", "Equal"}}, "Player Chop Max must be 0 when Auto Chop is enabled"},
      {{{"PlayerChopMax", "2"}, {"PayoutTickets", "Gold"}}, "Cannot have payout tickets when Player Chop Max is enabled"},
      {{{"PlayerChopMax", "2"}, {"PKOBounty", "Yes"}}, "Player Chop Max must be 0 when PKO Bounty is enabled"},
      {{{"TableGraphic", "/no/such/table.png"}}, "Table graphic file not found"},
      {{{"TableGraphicFinal", "/no/such/final.png"}}, "Final table graphic file not found"},
      {{{"BreakTime", "61"}}, "Break Time must be from 0 to 60 minutes"},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "60"}}, "Break Interval must be from 0 to 59 when Break Sync is true"},
      {{{"BreakInterval", "0"}}, "Break Interval must be from 1 to 1000 when Break Sync is false"},
      {{{"PayoutTickets", "Gold, Sil ver"}},
       "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every broken case. The values
  // are printed because all the cases share this line and the message alone would not tell which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(ValidateWith(c), c.Message) << ::testing::PrintToString(c.Values);
}

// The counterpart of the table above: values at or just inside a limit, and combinations that lift
// a rule, must give no message. Together the two tables hold a limit from both sides, as with a
// buy-in of 1000000000 here and 1000000000.01 there.
TEST(TrnyValidate, TheBoundariesThatPass) {
  // Several entries fix less obvious exemptions. Mixed with Stud and Razz passes on the default
  // blinds, though Limit Stud alone fails on them. A LatePenalty of -30 over 20 minutes comes to
  // 600, within half of the starting chips. A bounty of 0.50 passes with PayoutFractions at No,
  // because bounty is not among the amounts that setting restricts. A permission may start with
  // "-" if a name follows, while "-" alone is rejected.
  const std::vector<Case> cases = {
      {{{"GameType", "Limit Stud"}, {"Blinds", kStudBlinds}, {"Seats", "8"}, {"MaxEntrants", "8"}}, ""},
      {{{"GameType", "Mixed"}, {"MixedList", "Limit Stud, Limit Razz"}, {"Seats", "8"}, {"MaxEntrants", "8"}}, ""},
      {{{"GameType", "Limit Razz"}, {"Blinds", "10/5, 20/10"}, {"Seats", "8"}, {"MaxEntrants", "8"}}, ""},
      {{{"Seats", "10"}, {"MaxEntrants", "1000"}}, ""},
      {{{"MaxRebuys", "-1"}, {"RebuyLevels", "2"}}, ""},
      {{{"LateRegMinutes", "20"}, {"LatePenalty", "-30"}}, ""},
      {{{"BuyIn", "1000000000"}}, ""},
      {{{"PayoutFractions", "No"}, {"Bounty", "0.50"}}, ""},
      {{{"PermRegister", "-vip"}, {"PermObserve", "-abc"}}, ""},
      {{{"Ticket", "Gold"}, {"TicketRequired", "Yes"}, {"TicketFunded", "Yes"}, {"Bounty", "100"}}, ""},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "0"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidateWith(c), c.Message) << ::testing::PrintToString(c.Values);
  // The same path gives "Table graphic file not found" in the strict table, so the only difference
  // tested here is the flag.
  EXPECT_EQ(ValidateWith({{{"TableGraphic", "/no/such/table.png"}}, ""}, false), "")
      << "the import does not look for the files";
}

// Calls the helper directly, since through Validate a zero ante shows up only for the game types
// that require antes.
TEST(TrnyValidate, HasZeroAnteReadsTheThirdNumberOfEachLevel) {
  EXPECT_TRUE(HasZeroAnte(""));
  // One level without an ante is enough, even when a later level has one.
  EXPECT_TRUE(HasZeroAnte("10/20/0, 20/40/5"));
  EXPECT_FALSE(HasZeroAnte("10/20/5, 20/40/5"));
  // This is what lets the Limit Razz case with blinds "10/5, 20/10" pass above: 5 and 10 are taken
  // as the antes.
  EXPECT_FALSE(HasZeroAnte("10/5")) << "an item with one \"/\" counts the number after it";
  // Text that is not a number counts as zero, so a mistyped ante is treated as a missing one.
  EXPECT_TRUE(HasZeroAnte("10/20/x"));
}

}  // namespace
