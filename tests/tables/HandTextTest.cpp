/*
 * Checks the wording that turns packed hand values into text: rank names, high-hand descriptions,
 * category names and low hands. Most high values come from running the evaluators on written
 * cards, so a change in the value layout shows up here as well as a change in wording; the low and
 * out-of-range values are mostly written as hex. Each appending form is compared with the text its
 * returning form gives. The last test changes shared language texts and resets them before it
 * ends.
 */
#include "tables/HandText.h"

#include <gtest/gtest.h>

#include "settings/LangVars.h"
#include "support/CardFixtures.h"
#include "tables/HandEval.h"

namespace {

// An ace has two ranks because values hold it as 14 when high and as 1 at the bottom of a wheel
// (0x554321) or in a low.
TEST(HandText, RankNames) {
  EXPECT_EQ(RankName(1, 0), "Ace");
  EXPECT_EQ(RankName(14, 0), "Ace");
  EXPECT_EQ(RankName(2, 0), "Deuce");
  EXPECT_EQ(RankName(13, 0), "King");
  EXPECT_EQ(RankNamePlural(6, 0), "Sixes");
  EXPECT_EQ(RankNamePlural(14, 0), "Aces");
  // Values just outside 1 to 14 must give a question mark, not a neighbouring name.
  for (int odd : {0, 15, -1}) {
    EXPECT_EQ(RankName(odd, 0), "?") << odd;
    EXPECT_EQ(RankNamePlural(odd, 0), "?") << odd;
  }
}

TEST(HandText, DescriptionsOfEveryCategory) {
  struct Row {
    const char* cards;
    bool sixPlus;
    const char* shortText;
    // Where it is set, the long form adds the kickers; a bare pair of deuces keeps its plus sign
    // with nothing after it.
    const char* longText;  // nullptr: the same as the short one
    const char* category;
  };
  const Row rows[] = {
      {"As Ks Qs Js Ts", false, "a Royal Flush", nullptr, "a Royal Flush"},
      {"9d 8d 7d 6d 5d", false, "a Straight Flush, Five to Nine", nullptr, "a Straight Flush"},
      {"Ah 2h 3h 4h 5h", false, "a Straight Flush, Ace to Five", nullptr, "a Straight Flush"},
      {"Ah 6h 7h 8h 9h", true, "a Straight Flush, Ace to Nine", nullptr, "a Straight Flush"},
      {"Ac Ad Ah As Kc", false, "Four of a Kind, Aces +K", nullptr, "Four of a Kind"},
      {"Kc Kd Kh Ac As", false, "a Full House, Kings full of Aces", nullptr, "a Full House"},
      {"Kc Kd Kh Ac As", true, "a Full House, Kings full of Aces", nullptr, "a Full House"},  // category 6
      {"Ah Kh Qh 9h 7h", false, "a Flush, Ace high +KQ97", nullptr, "a Flush"},
      {"Ah Kh Qh 9h 7h", true, "a Flush, Ace high +KQ97", nullptr, "a Flush"},  // category 7
      {"5c 4d 3h 2s Ac", false, "a Straight, Ace to Five", nullptr, "a Straight"},
      {"Ah 6c 7d 8s 9h", true, "a Straight, Ace to Nine", nullptr, "a Straight"},
      {"Tc Jd Qh Ks Ac", false, "a Straight, Ten to Ace", nullptr, "a Straight"},
      {"7c 7d 7h As Qc", false, "Three of a Kind, Sevens +AQ", nullptr, "Three of a Kind"},
      {"Ac Ad Kc Kd Qh", false, "Two Pair, Aces and Kings +Q", nullptr, "Two Pair"},
      {"Jc Jd 9h 8s 5c", false, "a Pair of Jacks", "a Pair of Jacks +985", "a Pair"},
      {"2c 2d", false, "a Pair of Deuces", "a Pair of Deuces +", "a Pair"},
      {"Ac Kd 9h 7s 5c", false, "High Card Ace", "High Card Ace +K975", "High Card"},
      {"Tc 6d", false, "High Card Ten", "High Card Ten +6", "High Card"},
  };
  for (const Row& row : rows) {
    THoleCards cards = Seat(row.cards);
    // The evaluator and the flag passed to the text calls must match, since 6+ swaps categories 6
    // and 7: kings full of aces is 0x7DDDEE normally and 0x6DDDEE in 6+, and both must read as a
    // full house.
    int value = row.sixPlus ? EvalSixPlusHigh(cards) : EvalSevenHigh(cards);
    EXPECT_EQ(HandDescription(value, false, row.sixPlus, 0), row.shortText) << row.cards;
    EXPECT_EQ(HandDescription(value, true, row.sixPlus, 0), row.longText ? row.longText : row.shortText) << row.cards;
    EXPECT_EQ(HandCategoryName(value, 0, row.sixPlus), row.category) << row.cards;
    // The forms written into a line: after what it holds, and the category without a copy.
    for (const bool longForm : {false, true}) {
      // The line starts non-empty, so a form that overwrote instead of appending would fail.
      std::string line = "ann shows [As Ks] (";
      AppendHandDescription(line, value, longForm, row.sixPlus, 0);
      const char* text = longForm && row.longText ? row.longText : row.shortText;
      EXPECT_EQ(line, std::string("ann shows [As Ks] (") + text) << row.cards;
    }
    EXPECT_EQ(HandCategoryView(value, 0, row.sixPlus), row.category) << row.cards;
  }
  // The 6+ categories read the other way round under the normal ranking.
  EXPECT_EQ(HandCategoryName(0x7ED976, 0, false), "a Full House");
  EXPECT_EQ(HandCategoryName(0x6DDD77, 0, false), "a Flush");
  // The category is the hex digit above the five rank digits; these have 0, 0 and 10, outside the
  // valid 1 to 9.
  for (int odd : {0, 0x0FFFFF, 0xA12345}) {
    EXPECT_EQ(HandDescription(odd, true, false, 0), "?") << std::hex << odd;
    EXPECT_EQ(HandCategoryName(odd, 0, false), "?") << std::hex << odd;
    EXPECT_EQ(HandCategoryView(odd, 0, false), "?") << std::hex << odd;
  }
}

TEST(HandText, LowDescriptions) {
  EXPECT_EQ(LowHandDescription(kNoLow, 0), "None");
  // The ranks go in ascending but the text runs from the highest card down, with 1 written as A.
  EXPECT_EQ(LowHandDescription(MakeLowValue(1, 2, 4, 6, 8), 0), "8642A");
  EXPECT_EQ(LowHandDescription(0x154321, 0), "5432A");  // a razz value: the category is not a letter
  EXPECT_EQ(LowHandDescription(0x173000, 0), "73");     // empty places are skipped
  // Digits D, D, C, B, A are ranks 13, 13, 12, 11, 10; the leading 2 is the pair category.
  EXPECT_EQ(LowHandDescription(0x2DDCBA, 0), "KKQJT");
  // A value with no printable rank gives empty text, while "None" is kept for kNoLow.
  EXPECT_EQ(LowHandDescription(0x0E0000, 0), "");  // 14 and above have no letter
  // Written into a line after what it holds.
  for (const int low : {kNoLow, MakeLowValue(1, 2, 4, 6, 8), 0x0E0000}) {
    std::string line = "Low: ";
    AppendLowHandDescription(line, low, 0);
    EXPECT_EQ(line, "Low: " + LowHandDescription(low, 0)) << std::hex << low;
  }
}

// The texts come from the language slot asked for; an untranslated text falls back to the
// built-in one.
TEST(HandText, CustomLanguageSlots) {
  // Only the kings, the full house template and the "none" text are translated in slot 2, so the
  // aces below must come out in English inside a Spanish sentence.
  LangVars::CardsKings->SetValue(2, "Reyes");
  LangVars::HandFullHouseLong->SetValue(2, "Full de %1% con %2%");
  LangVars::GameNone->SetValue(2, "Ninguna");
  int value = EvalSevenHigh(Seat("Kc Kd Kh Ac As"));
  EXPECT_EQ(HandDescription(value, true, false, 2), "Full de Reyes con Aces");
  EXPECT_EQ(HandDescription(value, true, false, 0), "a Full House, Kings full of Aces");
  // This test sets nothing in slot 3, so the whole sentence falls back.
  EXPECT_EQ(HandDescription(value, true, false, 3), "a Full House, Kings full of Aces");
  std::string line = "> ";
  AppendHandDescription(line, value, true, false, 2);
  EXPECT_EQ(line, "> Full de Reyes con Aces");
  EXPECT_EQ(LowHandDescription(kNoLow, 2), "Ninguna");
  EXPECT_EQ(RankNamePlural(13, 2), "Reyes");
  // A translation holding a placeholder text is inserted as it stands.
  LangVars::CardsKings->SetValue(2, "%2%");
  // Filling %1% and then searching the result again for %2% would turn the inserted name into Aces
  // as well.
  EXPECT_EQ(HandDescription(value, true, false, 2), "Full de %2% con Aces");
  // These texts are shared by the whole process, so later tests would read the changes. The EXPECT
  // checks above don't stop the test on failure, so this still runs; an ASSERT that failed would
  // skip it.
  for (TLangVar* text : {LangVars::CardsKings, LangVars::HandFullHouseLong, LangVars::GameNone}) text->Reset();
}

}  // namespace
