#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "settings/LangVar.h"

namespace {

TEST(LangVarTest, ValuePicksSlotWithFallBackAndBlankMarker) {
  struct Case {
    const char* stored;  // slot 3
    bool exact;
    const char* expected;
  };
  const Case cases[] = {
      {"", false, "Default"},
      {"", true, ""},
      {" \t\r\n ", false, "Default"},  // blank after trimming falls back
      {" \t\r\n ", true, " \t\r\n "},
      {"%blank%", false, ""},
      {"  %blank%\r\n", false, ""},
      {"%blank%", true, "%blank%"},
      {"%BLANK%", false, "%BLANK%"},  // the marker is case-sensitive
      {"x%blank%", false, "x%blank%"},
      {" Hola", false, " Hola"},  // a real translation comes back untrimmed
      {"Hola ", true, "Hola "},
  };
  for (const Case& c : cases) {
    TLangVar v("Key", "Default", "Label", "", true);
    v.SetValue(3, c.stored);
    EXPECT_EQ(v.Value(3, c.exact), c.expected) << "stored [" << c.stored << "] exact " << c.exact;
  }
}

TEST(LangVarTest, IndexesOutsideOneToFiveReadSlotZeroAsStored) {
  TLangVar v("Key", "  Default  ", "Label", "", false);
  for (int i = 1; i <= 5; ++i) v.SetValue(i, "custom");
  for (int i : {0, -1, 6, 1000, -2147483647 - 1}) {
    EXPECT_EQ(v.Value(i, false), "  Default  ") << i;
    EXPECT_EQ(v.Value(i, true), "  Default  ") << i;
  }
  // Slot 0 is not trimmed or tested for the marker either.
  v.SetValue(0, "%blank%");
  EXPECT_EQ(v.Value(0, false), "%blank%");
  EXPECT_EQ(v.Value(2, false), "custom");
}

TEST(LangVarTest, SetValueOutsideTheSlotsAndOnHeadersChangesNothing) {
  TLangVar v("Key", "Default", "Label", "", true);
  v.SetValue(-1, "x");
  v.SetValue(6, "x");
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(v.Value(i, true), i == 0 ? "Default" : "") << i;

  // Slot 0 changed in memory is what every untranslated language shows, until Reset.
  v.SetValue(0, "Changed");
  v.SetValue(4, "Vier");
  EXPECT_EQ(v.Value(2), "Changed");
  EXPECT_EQ(v.Value(4), "Vier");
  v.Reset();
  EXPECT_EQ(v.Value(2), "Default");
  EXPECT_EQ(v.Value(4, true), "");
  EXPECT_EQ(v.BuiltIn(), "Default");

  TLangVar header("", "", "Section title", "Section description", false);
  EXPECT_TRUE(header.IsHeader());
  for (int i = 0; i <= 5; ++i) header.SetValue(i, "edited");
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(header.Value(i, true), "") << i;
  EXPECT_EQ(header.Desc(), "Section title");
  EXPECT_EQ(header.Help(), "Section description");
  EXPECT_FALSE(header.Send());
}

TEST(FillPlaceholdersTest, FillsEachPlaceholderOnceInOnePass) {
  struct Case {
    const char* text;
    std::vector<std::string_view> values;
    const char* expected;
  };
  const Case cases[] = {
      {"%1% bets %2%", {"Ann", "5"}, "Ann bets 5"},
      // A value holding a placeholder is never filled again: the player's name stays as typed.
      {"%1% bets %2%", {"%2%", "5"}, "%2% bets 5"},
      {"%1% bets %2%", {"%1%%2%", "x%1%"}, "%1%%2% bets x%1%"},
      {"Seat %1%: %2% (%3%)", {"3", "%3%", "100"}, "Seat 3: %3% (100)"},
      // Order in the text does not matter; a repeat stays as written.
      {"%2% then %1% then %1%", {"a", "b"}, "b then a then %1%"},
      // Placeholders without a value stay.
      {"%1% and %2%", {"a"}, "a and %2%"},
      {"%1%", {}, "%1%"},
      // A percent sign next to a placeholder.
      {"%1%% (%2% cap)", {"5", "3.00"}, "5% (3.00 cap)"},
      {"%%1%", {"x"}, "%x"},
      {"100%", {"x"}, "100%"},
      {"%0% %8%", {"a", "b"}, "%0% %8%"},
      {"%7%", {"1", "2", "3", "4", "5", "6", "seven"}, "seven"},
      {"", {"a"}, ""},
      {"%", {"a"}, "%"},
      {"%1", {"a"}, "%1"},
  };
  // Written over a buffer that held a longer line: nothing of it is left.
  std::string reused = "a previous line, longer than any of these";
  for (const Case& c : cases) {
    EXPECT_EQ(FillPlaceholders(c.text, c.values), c.expected) << c.text;
    FillPlaceholdersInto(reused, c.text, c.values);
    EXPECT_EQ(reused, c.expected) << c.text;
  }
}

TEST(FillPlaceholdersTest, FillReadsTheSessionLanguageFirst) {
  TLangVar v("DealerWins", "%1% wins %2% (%3%)", "Wins", "", false);
  v.SetValue(2, "%1% gewinnt %2% (%3%)");
  v.SetValue(3, "%blank%");
  EXPECT_EQ(v.Fill(0, {"Ann", "10", "a Flush"}), "Ann wins 10 (a Flush)");
  EXPECT_EQ(v.Fill(1, {"Ann", "10", "a Flush"}), "Ann wins 10 (a Flush)");
  EXPECT_EQ(v.Fill(2, {"%3%", "10", "x"}), "%3% gewinnt 10 (x)");
  EXPECT_EQ(v.Fill(3, {"Ann"}), "");
  std::string line = "left over from the last line";
  v.FillInto(line, 2, {"Ann", "10", "a Flush"});
  EXPECT_EQ(line, "Ann gewinnt 10 (a Flush)");
  v.FillInto(line, 3, {"Ann"});
  EXPECT_EQ(line, "");
}

}  // namespace
