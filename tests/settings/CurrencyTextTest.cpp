/*
 * Checks how amounts are put into the stored currency masks: the fixture builds the settings, its
 * test sets masks and compares the text, with the bool picking FormatPrimary or FormatSecondary,
 * and a last test runs with no settings at all.
 */
#include "settings/CurrencyText.h"

#include <gtest/gtest.h>

#include "settings/SystemSettings.h"

namespace {

class CurrencyMasks : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

TEST_F(CurrencyMasks, FirstPlaceholderOnlyAndMaskWithoutOne) {
  SysVars::FormatPrimary->SetsValue("$%1%");
  SysVars::FormatSecondary->SetsValue("%1% Gold (%1%)");
  // Raw amounts count ten-thousandths: 125000 / 10000 = 12.5, shown with two decimals, while whole
  // units show none.
  EXPECT_EQ(CurrencyText(true, TMoney::FromRaw(125000)), "$12.50");
  EXPECT_EQ(CurrencyText(false, TMoney::FromUnits(3)), "3 Gold (%1%)");
  EXPECT_EQ(ApplyCurrencyFormat("1,234.50", true), "$1,234.50");
  EXPECT_EQ(ApplyCurrencyFormat("12.50K", false), "12.50K Gold (%1%)");

  SysVars::FormatPrimary->SetsValue("Chips");
  EXPECT_EQ(ApplyCurrencyFormat("7", true), "7");       // counts as "%1%"
  EXPECT_EQ(CurrencyText(true, TMoney::FromUnits(7)), "Chips");  // comes back unchanged
  SysVars::FormatPrimary->SetsValue("%1%");
  EXPECT_EQ(CurrencyText(true, TMoney::FromRaw(-5000)), "-0.50");
}

TEST(CurrencyText, WithoutSettingsTheNumberStandsAlone) {
  FreeSysVars();
  EXPECT_EQ(CurrencyText(true, TMoney::FromUnits(5)), "5");
  EXPECT_EQ(ApplyCurrencyFormat("5", false), "5");
}

}  // namespace
