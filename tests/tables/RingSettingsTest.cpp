// The cash-table property table: its lists, the rules of Validate with their exact first messages,
// and the conversions into and out of a table.
#include "tables/TRingSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Json.h"
#include "support/TempDir.h"
#include "tables/TRingGame.h"

namespace {

// Valid settings of a No Limit Hold'em table.
void ValidDefaults(TRingSettings& s) {
  // The property defaults come first and the name after them, since Validate refuses an empty
  // name. The result passes Validate(true), as the "defaults" case proves, so a case that edits it
  // knows which rule it broke.
  s.ResetDefaults();
  s.GameID.Value = "Table 1";
}

// Valid settings of a Limit Stud table.
void ValidStud(TRingSettings& s) {
  // The Hold'em defaults do not suit Stud: their 9 seats are over the limit of 8 and an ante of 0
  // is refused. The bring-in of 5 sits at the lowest permitted value, equal to the ante and still
  // below the small bet.
  ValidDefaults(s);
  s.GameType.Value = "Limit Stud";
  s.Seats.Value = "8";
  s.Ante.Value = "5";
  s.BringIn.Value = "5";
}

// One row of the Validate table. Edit runs on settings that ValidDefaults has already filled, so a
// row states just its difference from a valid table.
struct Case {
  const char* Name;
  std::function<void(TRingSettings&)> Edit;
  const char* Message;  // "" for valid
};

TEST(RingSettings, TheListsHoldTheirPropertiesInOrder) {
  TRingSettings s;
  // These sizes are asserted, not just expected, because the lines below index into the lists. The
  // first two sizes are equal although the contents differ: the grid has Status and lacks
  // StartCode, while the property list has StartCode and lacks Status.
  ASSERT_EQ(s.PropertyList.size(), 49u);
  ASSERT_EQ(s.GridList.size(), 49u);
  ASSERT_EQ(s.APIList.size(), 50u);
  EXPECT_EQ(s.PropertyList.front().first, "GameID");
  EXPECT_EQ(s.PropertyList[8].first, "Private");
  EXPECT_EQ(s.PropertyList.back().first, "Note");
  EXPECT_EQ(s.GridList[0].first, "Name");
  EXPECT_EQ(s.GridList[1].first, "Status");
  EXPECT_EQ(s.GridList[2].first, "Creator");
  EXPECT_EQ(TRingSettings::Find(s.GridList, "StartCode"), nullptr) << "the grid has no start code";
  // Find returns the address of the settings object's own member, so what is written through a
  // list entry changes the settings themselves. A name that is not in the list gives nullptr.
  EXPECT_EQ(TRingSettings::Find(s.APIList, "StartCode"), &s.StartCode);
  // The name in a list need not be the member's name: "timebank" reaches BankClock, "DupeIPs"
  // reaches AllowDupeIPs and "DisBank" reaches DisconBank.
  EXPECT_EQ(TRingSettings::Find(s.APIList, "timebank"), &s.BankClock);
  EXPECT_EQ(TRingSettings::Find(s.APIList, "DupeIPs"), &s.AllowDupeIPs);
  EXPECT_EQ(TRingSettings::Find(s.GridList, "DisBank"), &s.DisconBank);

  // The rights catalogue's ring keys come from here: the 49 stored keys, then Status.
  const std::vector<std::string> pinned = {
      "ringGameID", "ringCreator", "ringDescription", "ringAutoStart", "ringGameType", "ringMixedList",
      "ringMixedHands", "ringPassword", "ringPrivate", "ringPermVisible", "ringPermPlay", "ringPermObserve",
      "ringPermPlayerChat", "ringPermObserverChat", "ringSuspendChatAllIn", "ringSeats", "ringStartMinimum",
      "ringStartCode", "ringPrimaryCurrency", "ringSmallestChip", "ringBuyInMin", "ringBuyInMax", "ringBuyInDef",
      "ringCapLimit", "ringRakePercent", "ringRakeCap", "ringTurnClock", "ringTurnWarning", "ringBankClock",
      "ringBankSync", "ringBankReset", "ringDisBank", "ringSmallBlind", "ringBigBlind", "ringAllowStraddle",
      "ringSmallBet", "ringBigBet", "ringAnte", "ringAnteAll", "ringBringIn", "ringAllowDupeIPs",
      "ringRatholeMinutes", "ringRunItTwice", "ringSitoutMinutes", "ringSitoutRelaxed", "ringTableGraphic",
      "ringTableColorOn", "ringTableColorOff", "ringNote", "ringGameStatus"};
  // The keys are collected in list order and compared as one vector, so a renamed, added, dropped
  // or moved property fails here. Status is appended by hand because PropertyList does not hold
  // it.
  std::vector<std::string> keys;
  for (const auto& [name, prop] : s.PropertyList) keys.push_back(prop->AdminKey);
  keys.push_back(s.Status.AdminKey);
  EXPECT_EQ(keys, pinned);
  EXPECT_EQ(s.AutoStart.PropLabel, "Auto online");
  EXPECT_EQ(s.BankClock.PropLabel, "Time bank");
  EXPECT_EQ(s.DisconBank.PropLabel, "Disconnect bank");
  EXPECT_EQ(s.Status.PropLabel, "Status");
  EXPECT_EQ(s.Seats.Default, "9");
  EXPECT_EQ(s.SmallestChip.Default, "0.01");
  // A buy-in is a single number, but RakeCap is text because it can hold a comma-separated list
  // such as "1, 2".
  EXPECT_TRUE(s.BuyInMin.isNum());
  EXPECT_TRUE(s.RakeCap.isStr());
  // The 28 characters are the 13 of "Limit Hold'em", the bar, and 14 of the next name, which is
  // cut just before its apostrophe.
  EXPECT_EQ(RingGamesPickList().substr(0, 28), "Limit Hold'em|Pot Limit Hold");
  // 43 bars separate 44 entries. The two iterators come from two calls, so the function has to
  // return a reference to one and the same string.
  EXPECT_EQ(std::count(RingGamesAndMixesPickList().begin(), RingGamesAndMixesPickList().end(), '|'), 43);
}

// The rules run in two groups. Within a group the first broken rule gives the message, but a
// message from group B replaces one from group A. The rows below therefore break one rule at a
// time, except where they test which of two messages wins.
TEST(RingSettings, ValidateReturnsTheFirstBrokenRulesMessage) {
  // Two of the lambdas hold this string by reference, so it has to live as long as the cases are
  // run.
  const std::string name40(40, 'x');
  const std::vector<Case> cases = {
      {"defaults", [](TRingSettings&) {}, ""},
      {"name of 40", [&](TRingSettings& s) { s.GameID.Value = name40; }, ""},
      {"name of 41", [&](TRingSettings& s) { s.GameID.Value = name40 + "y"; },
       "Table name cannot exceed 40 characters in length"},
      {"name of 40 letters of two bytes", [](TRingSettings& s) {
         // The name set by ValidDefaults is removed first, or its characters would count too.
         // Forty letters of two bytes make 80 bytes and still pass, so the limit of 40 counts
         // characters and not bytes.
         s.GameID.Value.clear();
         for (int i = 0; i < 40; ++i) s.GameID.Value += "é";
       }, ""},
      {"leading blank", [](TRingSettings& s) { s.GameID.Value = " Table"; },
       "Table name cannot have leading or trailing spaces"},
      {"trailing blank", [](TRingSettings& s) { s.GameID.Value = "Table "; },
       "Table name cannot have leading or trailing spaces"},
      {"no name", [](TRingSettings& s) { s.GameID.Value = ""; }, "No table name specified"},
      {"star", [](TRingSettings& s) { s.GameID.Value = "*"; }, "Invalid table name specified"},
      {"description", [](TRingSettings& s) { s.Description.Value = std::string(501, 'd'); },
       "Description cannot exceed 500 characters"},
      {"note", [](TRingSettings& s) { s.Note.Value = std::string(501, 'n'); }, "Note cannot exceed 500 characters"},
      {"mixed hands", [](TRingSettings& s) { s.MixedHands.Value = "1001"; }, "Mixed Hands must be from 0 to 1000"},
      {"mixed hands text", [](TRingSettings& s) { s.MixedHands.Value = "ten"; }, "Mixed Hands must be from 0 to 1000"},
      {"mixed of one", [](TRingSettings& s) {
         // An unknown name does not count as a game: "Bogus" is ignored, one game is left, and a
         // mix needs two.
         s.GameType.Value = "Mixed";
         s.MixedList.Value = "Limit Hold'em, Bogus";
       }, "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {"list without mixed", [](TRingSettings& s) { s.MixedList.Value = "Limit Stud"; },
       "Mixed property must be blank when Game type is not set to Mixed"},
      {"game type", [](TRingSettings& s) { s.GameType.Value = "Go Fish"; }, "Invalid Game Type specified"},
      {"private no password", [](TRingSettings& s) { s.PrivateGame.Value = "Yes"; },
       "Private setting must be \"No\" if password is blank"},
      {"private lower case", [](TRingSettings& s) { s.PrivateGame.Value = "yes"; },
       "Private setting must be \"No\" if password is blank"},
      {"password and play", [](TRingSettings& s) {
         s.Password.Value = "pw";
         s.PermPlay.Value = "vip";
       }, "Play permission must be blank if password is set"},
      {"observe without play", [](TRingSettings& s) { s.PermObserve.Value = "vip"; },
       "Observe permission must be blank if play permission is blank"},
      {"dash and five", [](TRingSettings& s) { s.PermVisible.Value = "-abc12"; }, ""},
      {"dash alone", [](TRingSettings& s) { s.PermVisible.Value = "-"; }, "Invalid visible permission"},
      {"dash inside", [](TRingSettings& s) { s.PermPlay.Value = "ab-c"; }, "Invalid play permission"},
      {"sixteen", [](TRingSettings& s) {
         // The token consists of letters alone, so its length of 16 is what makes it invalid.
         s.PermPlay.Value = "abcdefghijklmnop";
       }, "Invalid play permission"},
      {"observe token", [](TRingSettings& s) {
         // The play permission has to be set here. With it blank, the rule that observe must then
         // be blank too would be broken as well.
         s.PermPlay.Value = "vip";
         s.PermObserve.Value = "v i p";
       }, "Invalid observe permission"},
      {"player chat", [](TRingSettings& s) { s.PermPlayerChat.Value = "a|b"; }, "Invalid chat permission"},
      {"observer chat", [](TRingSettings& s) { s.PermObserverChat.Value = "a b"; }, "Invalid chat permission"},
      {"seats 11", [](TRingSettings& s) { s.Seats.Value = "11"; }, "Seat count must be from 2 to 10"},
      {"seats 1", [](TRingSettings& s) { s.Seats.Value = "1"; }, "Seat count must be from 2 to 10"},
      {"stud 9", [](TRingSettings& s) {
         // ValidStud supplies the ante and bring-in that Stud needs, which leaves the ninth seat
         // as the only broken rule.
         ValidStud(s);
         s.Seats.Value = "9";
       }, "Seat count cannot exceed 8 for Stud and Razz games"},
      {"stud 9, turn clock 5: group B's message replaces", [](TRingSettings& s) {
         // Group A finds 9 seats over the Stud limit of 8. Group B still runs, finds a turn clock
         // of 5 below the minimum of 10, and its message is the one returned.
         ValidStud(s);
         s.Seats.Value = "9";
         s.TurnClock.Value = "5";
       }, "Turn Clock must be from 10 to 120 seconds"},
      {"omaha-5 10", [](TRingSettings& s) {
         // The default of 9 seats is just allowed for this game, so the row has to raise the count
         // to 10 to break the rule.
         s.GameType.Value = "Pot Limit Omaha-5";
         s.Seats.Value = "10";
       }, "Seat count cannot exceed 9 for Omaha-5 games"},
      {"omaha-6 8", [](TRingSettings& s) {
         // The Hi-Lo ending does not take the game out of the Omaha-6 limit. Eight is the first
         // count above the 7 allowed.
         s.GameType.Value = "Pot Limit Omaha-6 Hi-Lo";
         s.Seats.Value = "8";
       }, "Seat count cannot exceed 7 for Omaha-6 games"},
      {"courchevel 10", [](TRingSettings& s) {
         s.GameType.Value = "No Limit Courchevel";
         s.Seats.Value = "10";
       }, "Seat count cannot exceed 9 for Courchevel games"},
      {"mixed with stud, 9 seats", [](TRingSettings& s) {
         // A mix must fit every game in its list: 9 seats would do for Hold'em, but Stud caps the
         // table at 8. Ante and bring-in are filled in so that the seat count alone is wrong.
         s.GameType.Value = "Mixed";
         s.MixedList.Value = "Limit Hold'em, Limit Stud";
         s.Seats.Value = "9";
         s.Ante.Value = "5";
         s.BringIn.Value = "5";
       }, "Seat count cannot exceed 8 for Stud and Razz games"},
      {"mixed with stud, ante 0", [](TRingSettings& s) {
         // Here the seats fit Stud and the ante is left at its default of 0, so the ante rule is
         // applied because of the second game in the list, although the game type itself is Mixed.
         s.GameType.Value = "Mixed";
         s.MixedList.Value = "Limit Hold'em, Limit Stud";
         s.Seats.Value = "8";
       }, "Ante cannot be 0 in Stud or Razz games"},
      {"start minimum 1", [](TRingSettings& s) { s.StartMin.Value = "1"; },
       "Start minimum must be from 2 to the seat count"},
      {"start minimum above seats", [](TRingSettings& s) { s.StartMin.Value = "10"; },
       "Start minimum must be from 2 to the seat count"},
      {"start code", [](TRingSettings& s) { s.StartCode.Value = "1000000"; },
       "Start code must be a number from 0 to 999999"},
      {"smallest chip", [](TRingSettings& s) { s.SmallestChip.Value = "2"; }, "Invalid Smallest Chip value"},
      // Group A refuses the chip; group B's multiple rules neither divide by it nor pass.
      {"smallest chip 0", [](TRingSettings& s) { s.SmallestChip.Value = "0"; },
       "Small Blind must be a multiple of Smallest Chip value"},
      {"smallest chip 0 where group B has nothing to divide", [](TRingSettings& s) {
         // With the blinds and bets at 0 no multiple of the chip is in question, so the multiple
         // rules stay silent. The 6+ game is chosen because its ante of 0 still breaks a group B
         // rule, and that message replaces group A's refusal of the chip.
         s.SmallestChip.Value = "0";
         s.SmallBlind.Value = s.BigBlind.Value = "0";
         s.GameType.Value = "No Limit 6+Hold'em";
         s.SmallBet.Value = s.BigBet.Value = "0";
       }, "Ante cannot be 0 in 6+Hold'em games"},
      {"min buy-in low", [](TRingSettings& s) { s.BuyInMin.Value = "0.05"; }, "Min Buy-in must be at least 0.10"},
      {"min buy-in high", [](TRingSettings& s) { s.BuyInMin.Value = "1000000001"; },
       "Min Buy-in cannot exceed 1 billion"},
      {"min buy-in chip", [](TRingSettings& s) {
         // The chip is raised to 1 because 400.50 is a whole number of chips at the default of
         // 0.01 (40050 of them) and would pass.
         s.SmallestChip.Value = "1";
         s.BuyInMin.Value = "400.50";
       }, "Min Buy-in must be a multiple of Smallest Chip value"},
      {"max below min", [](TRingSettings& s) { s.BuyInMax.Value = "300"; }, "Max Buy-in cannot be less than Min Buy-in"},
      {"max text", [](TRingSettings& s) { s.BuyInMax.Value = "lots"; }, "Max Buy-in must be at least 0.10"},
      {"default outside", [](TRingSettings& s) { s.BuyInDef.Value = "3000"; },
       "Default Buy-in outside of Min to Max range"},
      {"rake 101", [](TRingSettings& s) { s.RakePercent.Value = "101"; }, "Rake cannot exceed 100"},
      {"rake negative", [](TRingSettings& s) { s.RakePercent.Value = "5, -1"; }, "Rake cannot be less than 0"},
      {"rake cap chip", [](TRingSettings& s) {
         // As with the buy-in, half a unit is a multiple of the default chip of 0.01, so the chip
         // has to be 1 for this cap to be refused.
         s.SmallestChip.Value = "1";
         s.RakeCap.Value = "0.50";
       }, "Rake Cap must be a multiple of Smallest Chip value"},
      {"rake cap high", [](TRingSettings& s) { s.RakeCap.Value = "2000000000"; }, "Rake Cap cannot exceed 1 billion"},
      {"a sound row after a broken one ends the check", [](TRingSettings& s) {
         // The second entry is broken and the third is sound. On reaching the sound one the check
         // returns the message it holds, so group B never sees the turn clock of 5.
         s.RakePercent.Value = "5, 101, 5";
         s.TurnClock.Value = "5";
       }, "Rake cannot exceed 100"},
      {"a broken tenth row is followed by group B", [](TRingSettings& s) {
         // The first entry belongs to row 2, so the ninth, 101, is row 10, the last one. No sound
         // row follows to end the check, group B runs, and its turn clock message replaces the
         // rake's.
         s.RakePercent.Value = "5, 5, 5, 5, 5, 5, 5, 5, 101";
         s.TurnClock.Value = "5";
       }, "Turn Clock must be from 10 to 120 seconds"},
      {"a broken tenth row alone", [](TRingSettings& s) { s.RakePercent.Value = "5, 5, 5, 5, 5, 5, 5, 5, 101"; },
       "Rake cannot exceed 100"},
      {"turn clock", [](TRingSettings& s) { s.TurnClock.Value = "121"; }, "Turn Clock must be from 10 to 120 seconds"},
      {"warning at clock", [](TRingSettings& s) { s.TurnWarning.Value = "30"; },
       "Time Warning must less than the Turn Clock value"},
      {"warning 4", [](TRingSettings& s) { s.TurnWarning.Value = "4"; }, "Time Warning must be at least 5 seconds"},
      {"time bank", [](TRingSettings& s) { s.BankClock.Value = "601"; }, "Time Bank must be from 0 to 600 seconds"},
      {"disconnect bank", [](TRingSettings& s) { s.DisconBank.Value = "181"; },
       "Disconnect Bank must be from 0 to 180 seconds"},
      {"bank reset", [](TRingSettings& s) { s.BankReset.Value = "-1"; },
       "Time Bank Reset must be from 0 to 999999 hands"},
      {"rathole", [](TRingSettings& s) { s.RatholeMinutes.Value = "1000000"; },
       "Rathole minutes must be from 0 to 999999"},
      {"sitout", [](TRingSettings& s) { s.SitoutMinutes.Value = "0"; }, "Sitout minutes must be from 1 to 120"},
      {"run twice in limit", [](TRingSettings& s) {
         s.GameType.Value = "Limit Hold'em";
         s.RunItTwice.Value = "Yes";
       }, "Run It Twice only allowed in Pot Limit and No Limit games"},
      {"run twice in limit, lower case", [](TRingSettings& s) {
         // Yes and no are read without regard to case: "yes" breaks the rule just as "Yes" does in
         // the row above.
         s.GameType.Value = "Limit Hold'em";
         s.RunItTwice.Value = "yes";
       }, "Run It Twice only allowed in Pot Limit and No Limit games"},
      {"straddle in stud", [](TRingSettings& s) {
         ValidStud(s);
         s.AllowStraddle.Value = "YES";
       }, "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {"straddle in 6+", [](TRingSettings& s) {
         // The ante is still 0, which a 6+ game refuses as well, so this row also fixes that the
         // straddle message wins over the ante message.
         s.GameType.Value = "No Limit 6+Hold'em";
         s.AllowStraddle.Value = "Yes";
       }, "Straddle not allowed in 6+Hold'em game"},
      {"small blind 0", [](TRingSettings& s) { s.SmallBlind.Value = "0"; },
       "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {"small blind chip", [](TRingSettings& s) {
         s.SmallestChip.Value = "1";
         s.SmallBlind.Value = "10.50";
       }, "Small Blind must be a multiple of Smallest Chip value"},
      {"big blind below small", [](TRingSettings& s) { s.BigBlind.Value = "5"; },
       "Big Blind cannot be less than Small Blind"},
      {"small bet 0 in limit", [](TRingSettings& s) {
         s.GameType.Value = "Limit Omaha";
         s.SmallBet.Value = "0";
       }, "Small Bet must be greater than 0 chips in limit games"},
      {"big bet below small bet", [](TRingSettings& s) {
         s.GameType.Value = "Limit Omaha";
         s.BigBet.Value = "10";
       }, "Big Bet cannot be less than Small Bet"},
      {"ante negative", [](TRingSettings& s) { s.Ante.Value = "-1"; }, "Ante cannot be less than 0 chips"},
      {"ante without ante all", [](TRingSettings& s) { s.Ante.Value = "5"; },
       "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {"ante with ante all", [](TRingSettings& s) {
         // The same ante of 5 is refused in the row above. Ante All makes it valid, and its
         // lower-case "yes" counts.
         s.Ante.Value = "5";
         s.AnteAll.Value = "yes";
       }, ""},
      {"6+ ante 0", [](TRingSettings& s) { s.GameType.Value = "No Limit 6+Hold'em"; },
       "Ante cannot be 0 in 6+Hold'em games"},
      {"stud bring-in at small bet", [](TRingSettings& s) {
         // The bring-in must satisfy ante <= bring-in < small bet. Twenty is no longer below the
         // small bet, while the 5 that ValidStud sets, equal to the ante, passes in the next row.
         ValidStud(s);
         s.BringIn.Value = "20";
       }, "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {"stud valid", [](TRingSettings& s) { ValidStud(s); }, ""},
      {"cap below big blind", [](TRingSettings& s) {
         s.GameType.Value = "Cap Limit Hold'em";
         s.CapLimit.Value = "10";
       }, "Cap Limit cannot be less than the Big Blind"},
      {"graphic missing", [](TRingSettings& s) { s.TableGraphic.Value = "/no/such/table.png"; },
       "Table graphic file not found"},
  };
  for (const Case& c : cases) {
    // Each case gets its own settings object, so no edit can leak into a later row. The edit has
    // to follow ValidDefaults, whose reset would otherwise undo it.
    TRingSettings s;
    ValidDefaults(s);
    c.Edit(s);
    EXPECT_EQ(s.Validate(true), c.Message) << c.Name;
  }
  // Only the strict check looks for the graphic.
  TRingSettings s;
  ValidDefaults(s);
  s.TableGraphic.Value = "/no/such/table.png";
  EXPECT_EQ(s.Validate(false), "");
  TempDir dir;
  // The three bytes are no image. The check is satisfied with a file that exists and does not look
  // at its content.
  WriteFileBytes(dir.Path("felt.png"), "png");
  // Blanks around the path are ignored when the file is looked up.
  s.TableGraphic.Value = " " + dir.Path("felt.png") + " ";
  EXPECT_EQ(s.Validate(true), "");
}

TEST(RingSettings, SaveToAndLoadFromConvertEveryValue) {
  TRingSettings s;
  ValidDefaults(s);
  // The uneven blanks are deliberate: the entries must be read as 5, 4 and 3 whatever the spacing,
  // and come back from LoadFrom with one blank after each comma.
  s.RakePercent.Value = "5,4, 3";
  s.RakeCap.Value = "";
  // Besides dropping the unknown name, the conversion replaces "limit stud" with the listed
  // spelling, "Limit Stud".
  s.MixedList.Value = "Limit Hold'em, Bogus, limit stud";
  s.GameType.Value = "Mixed";
  s.AutoStart.Value = "maybe";  // not yes/no: the default, Yes
  s.AllowStraddle.Value = "YES";
  s.BuyInDef.Value = "1200.5";
  // The table starts with another name, so finding "Table 1" in it later proves that SaveTo wrote
  // the name.
  TRingGame game("x", "");
  s.SaveTo(game);
  EXPECT_EQ(game.GameID(), "Table 1");
  EXPECT_EQ(game.MixedList(), "Limit Hold'em, Limit Stud") << "unknown names are dropped";
  // A mix starts with the first game of its list, the one at index 0.
  EXPECT_EQ(game.CurrentGame(), "Limit Hold'em");
  EXPECT_EQ(game.ShortMix(), "hs");
  EXPECT_TRUE(game.AutoStart());
  EXPECT_TRUE(game.AllowStraddle());
  EXPECT_EQ(game.BuyInDef(), TextToMoney("1200.50", TMoney()));
  EXPECT_EQ(game.Seats(), 9);
  const TRakeArray rake = game.RakePercent();
  // The rake entries start at index 2. The last one given holds for the remaining rows, so 3 fills
  // rows 4 to 10.
  EXPECT_EQ(rake[2], TMoney::FromUnits(5));
  EXPECT_EQ(rake[3], TMoney::FromUnits(4));
  for (int i = 4; i <= 10; ++i) EXPECT_EQ(rake[i], TMoney::FromUnits(3)) << i;

  TRingSettings back;
  back.LoadFrom(game);
  // The repeated last value is folded back: rows 2 to 10 hold 5, 4 and seven times 3, and the text
  // ends at the first 3.
  EXPECT_EQ(back.RakePercent.Value, "5, 4, 3");
  // The empty cap has become a zero in the table, so it returns as "0" and not as an empty text.
  EXPECT_EQ(back.RakeCap.Value, "0");
  EXPECT_EQ(back.AutoStart.Value, "Yes");
  EXPECT_EQ(back.BuyInDef.Value, "1200.50");
  EXPECT_EQ(back.SmallestChip.Value, "0.01");
  // Status comes from the state of the table, not from a stored setting. This table was never
  // started, so it reads "Offline".
  EXPECT_EQ(back.Status.Value, "Offline");

  // An integer setting that is no number is an error, not a guess.
  s.Seats.Value = "nine";
  // This differs from AutoStart above, where the unreadable "maybe" quietly became the default.
  EXPECT_THROW(s.SaveTo(game), std::invalid_argument);
}

// The game a hand plays and the name the hand's packets carry are taken again only after a
// setting changed: every change that names another game, and a renaming, must still reach the next
// hand, and nothing else may move them.
TEST(RingSettings, TheHandsGameAndNameFollowEveryChangeOfTheSettings) {
  TRingGame game("Table A", "");
  // The reference is taken once, before any change, and kept through the whole test. The checks on
  // it prove that TableID keeps handing out the same string object.
  const std::string& id = game.TableID();
  struct Step {
    const char* what;
    std::function<void(TRingGame&)> change;
    const char* holdem;  // the expected game: "holdem", "omaha", "razz" or "courchevel"
    const char* limit;   // "fixed", "pot", "no" or "cap"
  };
  // The steps act on one table in turn and build on each other. The "no change at all" row expects
  // the Omaha game that an earlier row set, so the rows cannot be reordered freely.
  const Step steps[] = {
      {"a type", [](TRingGame& g) { g.SetGameType("Limit Hold'em"); }, "holdem", "fixed"},
      {"another type", [](TRingGame& g) { g.SetGameType("Pot Limit Omaha"); }, "omaha", "pot"},
      {"an unrelated setting", [](TRingGame& g) { g.SetBigBlind(TMoney::FromUnits(4)); }, "omaha", "pot"},
      {"no change at all", [](TRingGame&) {}, "omaha", "pot"},
      {"a mixed list",
       [](TRingGame& g) {
         // Choosing a mix leaves the index at 0, so the hand plays No Limit Hold'em until the
         // index moves to the Razz entry.
         g.SetGameType("Mixed");
         g.SetMixedList("No Limit Hold'em, Limit Razz");
       },
       "holdem", "no"},
      {"the list's index", [](TRingGame& g) { g.SetGameListIndex(1); }, "razz", "fixed"},
      {"a new list (index 0 again)", [](TRingGame& g) { g.SetMixedList("Cap Limit Hold'em, Limit Courchevel"); },
       "holdem", "cap"},
      {"the index again", [](TRingGame& g) { g.SetGameListIndex(1); }, "courchevel", "fixed"},
  };
  for (const Step& step : steps) {
    step.change(game);
    // The change alone is not enough for the questions below: this call takes the hand's game
    // anew, as it must happen before a hand.
    game.UpdateHandGame();
    // The first question answered with yes names the family. If none is, "?" matches no expected
    // value and the step fails.
    const std::string family = game.IsCourchevel() ? "courchevel"
                               : game.IsRazz()     ? "razz"
                               : game.IsOmaha()    ? "omaha"
                               : game.IsHoldem()   ? "holdem"
                                                   : "?";
    const std::string limit = game.IsLimitGame()      ? "fixed"
                              : game.IsPotLimitGame() ? "pot"
                              : game.IsNoLimitGame()  ? "no"
                              : game.IsCapHand()      ? "cap"
                                                      : "?";
    EXPECT_EQ(family, step.holdem) << step.what;
    EXPECT_EQ(limit, step.limit) << step.what;
    // The kept answer is compared with one worked out afresh from the current game's name, which
    // would reveal a stale value.
    EXPECT_EQ(game.IsHoldem(), SeatRules::GameRulesOf(game.CurrentGame()).holdem) << step.what;
    EXPECT_EQ(&game.TableID(), &id) << step.what;
    EXPECT_EQ(id, "Table A") << step.what;
  }
  game.SetGameID("Table B");
  // TableID is called before the old reference is read again, so the next line looks at the string
  // after the new name has been taken.
  EXPECT_EQ(game.TableID(), "Table B");
  EXPECT_EQ(id, "Table B") << "one copy, rewritten when the name changed";
}

TEST(RingSettings, LoadFromThenSaveToGivesTheSameStoredText) {
  TRingSettings s;
  ValidDefaults(s);
  // The name carries a two-byte letter, quotes and a slash, and the description a line break and
  // markup, to show that such text survives the way through the table.
  s.GameID.Value = "Zoë's \"big\" table / 1";
  s.Description.Value = "Line 1\r\nLine <b>2</b>";
  s.Seats.Value = "6";
  s.SmallestChip.Value = "0.25";
  s.BuyInMin.Value = "100.25";
  // The values are already in the form LoadFrom writes, with one blank after each comma and two
  // decimals for the buy-in. Written as "5,4, 3" the rake would come back changed and the texts
  // would differ.
  s.RakePercent.Value = "5, 4, 3";
  s.RakeCap.Value = "1, 2";
  s.PermVisible.Value = "-vip";
  s.TableColorOn.Value = "#FFEE00";
  const std::string json = s.SettingsJson();
  // This search works because none of the values contains a colon followed by a blank.
  EXPECT_EQ(json.find(": "), std::string::npos) << "no blanks between members";
  EXPECT_NE(json.find("\"Seats\":\"6\""), std::string::npos) << "numbers are stored as strings";
  // Searching backwards from position 0 can match only at the very start, so this tests that
  // GameID is the first member.
  EXPECT_EQ(json.rfind("{\"GameID\":", 0), 0u);

  TRingGame game("x", "");
  s.SaveTo(game);
  TRingSettings back;
  back.LoadFrom(game);
  // Comparing the whole text covers every stored setting at once, including those left at their
  // defaults.
  EXPECT_EQ(back.SettingsJson(), json);
}

TEST(RingSettings, StatusTellsTheTablesState) {
  TRingGame game("T", "");
  game.SetStartMin(4);
  {
    // The seats are written under the table's lock. The inner block ends the guard, so the lock is
    // free again before the status changes and LoadFrom run.
    TWriteGuard g(game.Lock);
    game.Seat[1].Player = "a";
    game.Seat[1].Status = ssPlaying;
    game.Seat[2].Player = "b";
    game.Seat[2].Status = ssSkip;
    game.Seat[3].Player = "c";
    game.Seat[3].Status = ssSitOut;
  }
  // Three seats are taken. The waiting text divides them into 2 against the start minimum of 4 and
  // 1 more, while the running and paused texts count all 3. Both ways of closing read the same.
  const std::vector<std::pair<TRingStatus, std::string>> cases = {
      {rsClosed, "Offline"},        {rsWaiting, "Waiting: 2/4 +1"}, {rsRunning, "Playing: 3"},
      {rsPaused, "Paused: 3"},      {rsCloseNow, "Closing..."},     {rsCloseHand, "Closing..."}};
  for (const auto& [status, text] : cases) {
    game.SetGameStatus(status);
    TRingSettings s;
    s.LoadFrom(game);
    EXPECT_EQ(s.Status.Value, text);
  }
  game.SetGameStatus(rsClosed);
}

}  // namespace
