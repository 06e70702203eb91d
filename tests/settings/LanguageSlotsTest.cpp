/*
 * Checks which of the slots 0 to 5 are in use under the language settings, and how one text is
 * spread over all six. The tests on the class create the settings before each run and free them
 * afterwards; the plain tests run without them, and one depends on their absence. Slot 0 holds the
 * built-in text, which the other slots fall back to when they have none of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SystemSettings.h"

namespace {

class LanguageSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
  // Sets all five settings on each call, so nothing is left over from the case before: Enable(2)
  // turns on Language1 and Language2 and turns off the other three.
  static void Enable(int upTo) {
    TSysVar* settings[] = {SysVars::Language1, SysVars::Language2, SysVars::Language3, SysVars::Language4,
                           SysVars::Language5};
    for (int i = 0; i < 5; ++i) settings[i]->SetbValue(i < upTo);
  }
};

TEST_F(LanguageSlotsTest, EnabledSlotsFollowTheSettings) {
  struct Case {
    int enabled;  // Language1 .. LanguageN are "Yes"
    int count;
    int defaultSlot;
    bool slots[6];
  };
  // Slot 0 is in use only while no language is enabled. With two enabled, slots 1 and 2 are on,
  // slot 0 is off and the default is slot 1.
  const Case cases[] = {
      {0, 0, 0, {true, false, false, false, false, false}},
      {1, 1, 1, {false, true, false, false, false, false}},
      {2, 2, 1, {false, true, true, false, false, false}},
      {5, 5, 1, {false, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    Enable(c.enabled);
    EXPECT_EQ(EnabledLanguageCount(), c.count) << c.enabled;
    EXPECT_EQ(DefaultLanguage(), c.defaultSlot) << c.enabled;
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(LanguageEnabled(slot), c.slots[slot]) << c.enabled << " " << slot;
    EXPECT_FALSE(LanguageEnabled(-1));
    EXPECT_FALSE(LanguageEnabled(6));
  }
  // "yes" in any case counts; anything else does not.
  Enable(0);
  SysVars::Language3->SetsValue("YES");
  SysVars::Language4->SetsValue("true");
  EXPECT_EQ(EnabledLanguageCount(), 1);
  EXPECT_FALSE(LanguageEnabled(0));
  // Language3 alone counts as a language in use, yet the default stays at 0 and does not move to
  // slot 3.
  EXPECT_EQ(DefaultLanguage(), 0);
}

TEST(LanguageSlotsNoSettings, MissingSettingsReadAsOff) {
  EXPECT_EQ(EnabledLanguageCount(), 0);
  EXPECT_TRUE(LanguageEnabled(0));
  EXPECT_EQ(DefaultLanguage(), 0);
}

TEST(LanguageSlotsFill, SixSlotTextsFromATextOrALanguageText) {
  TLangSlots slots;
  FillLanguageSlots(slots, "same");
  for (const std::string& s : slots) EXPECT_EQ(s, "same");

  TLangVar v("DealerShows", "%1% shows %2%", "Label", "", false);
  v.SetValue(1, "%1% zeigt %2%");
  v.SetValue(3, "  \t ");
  v.SetValue(4, "%blank%");
  LoadLanguageSlots(slots, &v);
  // Slots 2 and 5 were never set and slot 3 holds only white space, so all three read slot 0. Slot
  // 4 is blank on purpose and stays empty.
  const TLangSlots expected = {"%1% shows %2%", "%1% zeigt %2%", "%1% shows %2%", "%1% shows %2%", "", "%1% shows %2%"};
  EXPECT_EQ(slots, expected);

  // Filled: the player's name goes in as typed in every slot.
  LoadLanguageSlots(slots, &v, {"%2%", "[As Kd]"});
  // The values go in without being scanned again: replacing %1% first and then %2% over the whole
  // text would give "[As Kd] shows [As Kd]".
  const TLangSlots filled = {"%2% shows [As Kd]", "%2% zeigt [As Kd]", "%2% shows [As Kd]", "%2% shows [As Kd]", "",
                             "%2% shows [As Kd]"};
  EXPECT_EQ(slots, filled);

  // A slot holding slot 0's own text reads as slot 0; "%blank%" is empty in a slot even when slot 0
  // holds the same letters.
  TLangVar b("DealerBlank", "%blank%", "Label", "", false);
  b.SetValue(2, "%blank%");
  b.SetValue(5, "%blank%x");
  LoadLanguageSlots(slots, &b, {"x"});
  // Only the exact marker empties a slot, so "%blank%x" in slot 5 is kept as it is.
  const TLangSlots blank = {"%blank%", "%blank%", "", "%blank%", "%blank%", "%blank%x"};
  EXPECT_EQ(slots, blank);
}


TEST(LanguageSlots, LangYesNoTextFollowsTheLanguageSlot) {
  const std::string yes = LangVars::GameYes->Value(0), no = LangVars::GameNo->Value(0);
  EXPECT_EQ(LangYesNoText(true, 0), yes);
  EXPECT_EQ(LangYesNoText(false, 0), no);
  LangVars::GameYes->SetValue(2, "Ja");
  EXPECT_EQ(LangYesNoText(true, 2), "Ja");
  EXPECT_EQ(LangYesNoText(false, 2), no);  // a blank custom text reads the default
  // The text is shared by the whole process, so the change is undone for later tests.
  LangVars::GameYes->Reset();
}

}  // namespace
