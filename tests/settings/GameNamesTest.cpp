/*
 * Pins the game names with their language keys and texts, the action captions, the property-type
 * names and the tests on comma-separated game lists. The tests that read language texts use a
 * fixture that loads the text table first, since captions are found there by key; the others call
 * plain functions without it. Unknown input is answered by value: -1 for an index, an empty string
 * or "?" for a name or text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/UnicodeText.h"
#include "settings/GameNames.h"
#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TPlayerAction.h"
#include "settings/TPropType.h"
#include "support/TempDir.h"

namespace {

class GameNames : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    // An empty string means the load succeeded. A fatal failure in SetUp keeps the test body from
    // running, so no test works on a table that did not load.
    ASSERT_EQ(LoadLanguageTexts(), "");
  }
  void TearDown() override { FreeLanguageTexts(); }
  // As a member it is destroyed only after TearDown has run, so the folder outlasts the loaded
  // texts.
  TempDir dir_;
};

// The text key by its rule, worked out here independently of the table: "Game" + the name without
// blanks, apostrophes and hyphens, "6+Holdem" read as "Holdem6".
std::string KeyByRule(const std::string& name) {
  std::string key = "Game";
  for (char c : name)
    if (c != ' ' && c != '\'' && c != '-') key += c;
  // The blanks and the apostrophe must be gone before this search: "Pot Limit 6+Hold'em" first
  // becomes "GamePotLimit6+Holdem", and replacing the 8 characters of "6+Holdem" then gives
  // "GamePotLimitHoldem6".
  if (size_t p = key.find("6+Holdem"); p != std::string::npos) key.replace(p, 8, "Holdem6");
  return key;
}

TEST_F(GameNames, AllNamesInIndexOrderWithTheirTexts) {
  // The position in this array is the expected index. One name too many does not compile, but one
  // too few would leave a null pointer at the end, which must not be turned into a std::string
  // below.
  const char* const names[kGameTypeCount] = {
      "Limit Hold'em",          "Pot Limit Hold'em",          "No Limit Hold'em",          "Cap Limit Hold'em",
      "Pot Limit 6+Hold'em",    "No Limit 6+Hold'em",         "Cap Limit 6+Hold'em",       "Limit Omaha",
      "Pot Limit Omaha",        "No Limit Omaha",             "Cap Limit Omaha",           "Limit Omaha Hi-Lo",
      "Pot Limit Omaha Hi-Lo",  "No Limit Omaha Hi-Lo",       "Cap Limit Omaha Hi-Lo",     "Limit Omaha-5",
      "Pot Limit Omaha-5",      "No Limit Omaha-5",           "Cap Limit Omaha-5",         "Limit Omaha-5 Hi-Lo",
      "Pot Limit Omaha-5 Hi-Lo", "No Limit Omaha-5 Hi-Lo",    "Cap Limit Omaha-5 Hi-Lo",   "Limit Omaha-6",
      "Pot Limit Omaha-6",      "No Limit Omaha-6",           "Cap Limit Omaha-6",         "Limit Omaha-6 Hi-Lo",
      "Pot Limit Omaha-6 Hi-Lo", "No Limit Omaha-6 Hi-Lo",    "Cap Limit Omaha-6 Hi-Lo",   "Limit Courchevel",
      "Pot Limit Courchevel",   "No Limit Courchevel",        "Cap Limit Courchevel",      "Limit Courchevel Hi-Lo",
      "Pot Limit Courchevel Hi-Lo", "No Limit Courchevel Hi-Lo", "Cap Limit Courchevel Hi-Lo", "Limit Razz",
      "Limit Stud",             "Limit Stud Hi-Lo",           "Mixed",                     "Mixed Choice",
  };
  for (int i = 0; i < kGameTypeCount; ++i) {
    const std::string name = names[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(GameTypeName(i), name);
    EXPECT_EQ(GameTypeIndex(name), i);
    EXPECT_EQ(GameTypeIndex(UpperCase(name)), i);
    EXPECT_EQ(GameTypeIndex(LowerCase(name)), i);
    EXPECT_EQ(GameTypeKey(i), KeyByRule(name));
    const TLangVar* text = LangVarList.FindText(KeyByRule(name));
    ASSERT_NE(text, nullptr) << KeyByRule(name) << " is not in the language table";
    EXPECT_EQ(GameTypeText(name, 0), text->Value(0));
    // Without this check an empty caption on both sides of the comparison above would pass.
    EXPECT_FALSE(GameTypeText(name, 0).empty());
  }
  // The rule's spellings the table shows by example.
  EXPECT_EQ(GameTypeKey(4), "GamePotLimitHoldem6");
  EXPECT_EQ(GameTypeKey(20), "GamePotLimitOmaha5HiLo");
  EXPECT_EQ(GameTypeKey(38), "GameCapLimitCourchevelHiLo");
  EXPECT_EQ(GameTypeName(-1), "");
  EXPECT_EQ(GameTypeName(kGameTypeCount), "");
  EXPECT_EQ(GameTypeKey(kGameTypeCount), "");
}

// A name has to match in full apart from case. A miss gives -1 from the index lookup and "?" from
// the text lookup, whatever the language slot.
TEST_F(GameNames, UnknownNamesAndLanguageSlots) {
  EXPECT_EQ(GameTypeIndex("no limit hold'em"), 2);
  EXPECT_EQ(GameTypeIndex("No Limit Holdem"), -1);  // without its apostrophe
  EXPECT_EQ(GameTypeText("No Limit Holdem", 0), "?");
  EXPECT_EQ(GameTypeIndex(" No Limit Hold'em"), -1);  // nothing is trimmed
  EXPECT_EQ(GameTypeIndex(""), -1);
  EXPECT_EQ(GameTypeText("", 3), "?");

  // Copied before the edit, because slots 1 and 9 are expected to fall back to this text even
  // while slot 2 holds a translation.
  const std::string builtIn = LangVars::GameNoLimitHoldem->Value(0);
  LangVars::GameNoLimitHoldem->SetValue(2, "Hold'em sin l\xC3\xADmite");
  EXPECT_EQ(GameTypeText("NO LIMIT HOLD'EM", 2), "Hold'em sin l\xC3\xADmite");
  EXPECT_EQ(GameTypeText("No Limit Hold'em", 1), builtIn);  // untranslated slot
  EXPECT_EQ(GameTypeText("No Limit Hold'em", 9), builtIn);  // slot out of range
  LangVars::GameNoLimitHoldem->Reset();
}

TEST_F(GameNames, PlayerActionCaptions) {
  struct Row {
    TPlayerAction action;
    const char* member;  // without "pa"
  };
  const Row rows[] = {{paAddOn, "AddOn"},   {paAllIn, "AllIn"},   {paAnte, "Ante"},         {paBB, "BB"},
                      {paBet, "Bet"},       {paBlind, "Blind"},   {paBringIn, "BringIn"},   {paCall, "Call"},
                      {paCheck, "Check"},   {paFold, "Fold"},     {paRaise, "Raise"},       {paRebuy, "Rebuy"},
                      {paReserved, "Reserved"}, {paSB, "SB"},     {paSBBB, "SBBB"},         {paSit, "Sit"},
                      {paStraddle, "Straddle"}, {paWait, "Wait"}};
  ASSERT_EQ(std::size(rows), 18u);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.member);
    // The members count from 1, so row 0 (paAddOn) must be 1 and row 17 (paWait) 18. That makes 19
    // the first value past the end, used below.
    EXPECT_EQ(static_cast<int>(r.action), static_cast<int>(i) + 1);  // the documented member order
    const TLangVar* text = LangVarList.FindText(std::string("PlayerAction") + r.member);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(PlayerActionText(r.action, 0), text->Value(0));
    EXPECT_FALSE(PlayerActionText(r.action, 0).empty());
  }
  EXPECT_EQ(PlayerActionText(paNone, 0), "");
  EXPECT_EQ(PlayerActionText(static_cast<TPlayerAction>(19), 0), "");
  EXPECT_EQ(PlayerActionText(static_cast<TPlayerAction>(-1), 0), "");

  LangVars::PlayerActionFold->SetValue(3, "Passe");
  EXPECT_EQ(PlayerActionText(paFold, 3), "Passe");
  EXPECT_EQ(PlayerActionText(paFold, 0), LangVars::PlayerActionFold->Value(0));
  LangVars::PlayerActionFold->Reset();
}

// These members count from 0, so 14 names cover 0 to 13 and 14 is the first value out of range.
// The separate ptAP line ties the last name to its enumerator and not just to the number 13.
TEST(PropTypeNames, EveryMemberAndOutOfRange) {
  const char* const names[] = {"ptStr",  "ptMemo",   "ptInt",   "ptCur",  "ptPick", "ptMix",  "ptDate",
                               "ptRake", "ptBlinds", "ptPayout", "ptColor", "ptHash", "ptFile", "ptAP"};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(PropTypeName(static_cast<TPropType>(i)), names[i]);
  EXPECT_EQ(PropTypeName(ptAP), "ptAP");
  EXPECT_EQ(PropTypeName(static_cast<TPropType>(14)), "?");
  EXPECT_EQ(PropTypeName(static_cast<TPropType>(-1)), "?");
}

// Items are split at commas, trimmed, matched without regard to case and written back in the
// table's spelling, joined by ", ". Empty items, unknown names and the two Mixed entries drop out:
// of "limit razz, Mixed, Texas Poker" only "Limit Razz" remains.
TEST(GameLists, NormalizeGameList) {
  struct Row {
    const char* list;
    const char* normal;
  };
  const Row rows[] = {
      {"limit razz, Mixed, Texas Poker", "Limit Razz"},
      {"  pot limit omaha ,LIMIT STUD HI-LO,,Mixed Choice", "Pot Limit Omaha, Limit Stud Hi-Lo"},
      {"Limit Stud, Limit Razz, Limit Stud", "Limit Stud, Limit Razz, Limit Stud"},  // order and repeats kept
      {"", ""},
      {"Mixed, Mixed Choice", ""},
      {"No Limit Holdem", ""},
      {"cap limit 6+hold'em", "Cap Limit 6+Hold'em"},
  };
  for (const Row& r : rows) EXPECT_EQ(NormalizeGameList(r.list), r.normal) << r.list;
}

// Flop and stud are not complements: "Mixed" and an empty name are neither. A Courchevel, Omaha or
// 6+ game answers true to the flop test as well as to its own.
TEST(GameLists, SingleGameTests) {
  struct Row {
    const char* game;
    bool flop, courchevel, omaha5, omaha6, sixPlusHoldem, sixPlus, stud;
  };
  const Row rows[] = {
      {"Limit Hold'em", true, false, false, false, false, false, false},
      {"POT LIMIT 6+HOLD'EM", true, false, false, false, true, true, false},
      {"Limit Omaha-5 Hi-Lo", true, false, true, false, false, false, false},
      {"No Limit Omaha-6", true, false, false, true, false, false, false},
      {"Cap Limit Courchevel Hi-Lo", true, true, false, false, false, false, false},
      {"Limit Razz", false, false, false, false, false, false, true},
      {"Limit Stud Hi-Lo", false, false, false, false, false, false, true},
      {"Mixed", false, false, false, false, false, false, false},
      {"", false, false, false, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.game);
    EXPECT_EQ(HasFlopGame(r.game), r.flop);
    EXPECT_EQ(HasCourchevelGame(r.game), r.courchevel);
    EXPECT_EQ(HasOmaha5Game(r.game), r.omaha5);
    EXPECT_EQ(HasOmaha6Game(r.game), r.omaha6);
    EXPECT_EQ(HasSixPlusHoldemGame(r.game), r.sixPlusHoldem);
    EXPECT_EQ(HasSixPlusGame(r.game), r.sixPlus);
    EXPECT_EQ(HasStudGame(r.game), r.stud);
  }
}

// The "limit" column means fixed limit, so "Pot Limit Omaha" alone leaves it false. In these rows
// bigBet is true exactly when capLimit or potOrNo is. AllLimitGames asks something of the whole
// list: a single empty or Mixed item makes it false, yet a list that is empty or blank throughout
// counts as true.
TEST(GameLists, ListTests) {
  struct Row {
    const char* list;
    bool limit, capLimit, potOrNo, bigBet, allLimit;
  };
  const Row rows[] = {
      {"Pot Limit Omaha", false, false, true, true, false},
      {"Pot Limit Omaha, Limit Stud", true, false, true, true, false},
      {"Limit Razz, Limit Stud", true, false, false, false, true},
      {"Limit Razz,,Limit Stud", true, false, false, false, false},  // an empty item
      {"Limit Razz, ", true, false, false, false, false},
      {"Cap Limit Hold'em", false, true, false, true, false},
      {"no limit hold'em,LIMIT OMAHA", true, false, true, true, false},
      {"  Limit   Razz  ", true, false, false, false, true},
      {"L imit Razz", true, false, false, false, false},  // the list tests drop inner blanks, AllLimitGames keeps them
      {"Mixed, Limit Razz", true, false, false, false, false},
      {"", false, false, false, false, true},
      {"   ", false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    EXPECT_EQ(HasLimitGame(r.list), r.limit);
    EXPECT_EQ(HasCapLimitGame(r.list), r.capLimit);
    EXPECT_EQ(HasPotOrNoLimitGame(r.list), r.potOrNo);
    EXPECT_EQ(HasBigBetGame(r.list), r.bigBet);
    EXPECT_EQ(AllLimitGames(r.list), r.allLimit);
  }
}

}  // namespace
