#include <gtest/gtest.h>

#include <iterator>
#include <string>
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

// A text's fills come from segments cut once when the text is stored: for every text, in every slot
// and with any number of values, they must equal the one-pass scan over the text itself.
TEST(FillPlaceholdersTest, FillOfAStoredTextEqualsTheScanOfIt) {
  const char* texts[] = {
      "%1% bets %2%", "%2% then %1% then %1%", "%1%% (%2% cap)", "%%1%", "100%", "%0% %8%", "%9%%8%%7%",
      "", "%", "%%", "%1", "1%", "%1%", "%1%2%", "%1%2%3%", "x%1%1%y", "%1%%2%", "%1% %1%%1%", "%%%1%%%",
      "%a% %1% %10% %11%", "Seat %1%: %2% (%3%) %4%%5%%6% %7% %8% %9%", "no placeholders at all",
      "%2%%1%", "%1%%1%%1%", "%3%1%", "%12%", "%1%%%2%",
  };
  const std::string_view values[] = {"Ann", "%2%", "x%1%", "", "5", "%9%", "six", "7", "eight", "ten"};
  TLangVar v("Key", "Default", "Label", "", false);
  std::string reused = "a previous line, longer than any of the lines filled here";
  // Texts whose cut form is longer than the short ones', and one with a plain run too long to be
  // a segment.
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back("%1% " + std::string(150, 'x') + " %2% and %3%, then %4% " + std::string(90, 'y') + "%5%");
  all.push_back(std::string(70000, 'z') + "%1%" + std::string(10, 'w'));
  all.push_back("%2%" + std::string(65535, 'v') + "%1%");
  for (const std::string& text : all) {
    v.SetValue(0, text);
    v.SetValue(2, "<" + text + ">");
    for (size_t n = 0; n <= std::size(values); ++n) {
      const std::vector<std::string_view> given(values, values + n);
      // Fill takes an initializer list: built here from the first n values. With a text to add
      // to, the fill is appended to it (AppendFill) and the whole returned.
      auto fill = [&](int slot, std::string* addTo = nullptr) {
        auto run = [&](std::initializer_list<std::string_view> vs) {
          if (!addTo) return v.Fill(slot, vs);
          v.AppendFill(*addTo, slot, vs);
          return *addTo;
        };
        switch (n) {
          case 0: return run({});
          case 1: return run({values[0]});
          case 2: return run({values[0], values[1]});
          case 3: return run({values[0], values[1], values[2]});
          case 4: return run({values[0], values[1], values[2], values[3]});
          case 5: return run({values[0], values[1], values[2], values[3], values[4]});
          case 6: return run({values[0], values[1], values[2], values[3], values[4], values[5]});
          case 7: return run({values[0], values[1], values[2], values[3], values[4], values[5], values[6]});
          case 8: return run({values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]});
          case 9:
            return run({values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                        values[8]});
          default:
            return run({values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                        values[8], values[9]});
        }
      };
      for (int slot : {0, 1, 2, 3}) {
        const std::string want = FillPlaceholders(v.Value(slot), given);
        EXPECT_EQ(fill(slot), want) << "text [" << text << "] slot " << slot << " with " << n << " values";
        // Appended after earlier lines of a kept buffer, which stay as they were.
        std::string lines = "earlier line\r\n";
        lines.reserve(lines.size() + 1);
        EXPECT_EQ(fill(slot, &lines), "earlier line\r\n" + want)
            << "text [" << text << "] slot " << slot << " with " << n << " values, appended";
      }
    }
    v.FillInto(reused, 2, {"a", "b", "c"});
    EXPECT_EQ(reused, FillPlaceholders(v.Value(2), {"a", "b", "c"})) << text;
  }
}

// A change from the console shows in the very next read and fill, in the changed slot and in every
// slot that falls back to it.
TEST(LangVarTest, AChangeShowsInTheNextReadAndFill) {
  TLangVar v("Key", "%1% folds", "Label", "", false);
  EXPECT_EQ(v.Fill(3, {"Ann"}), "Ann folds");
  const std::string_view before = v.View(0);
  v.SetValue(0, "%1% gives up");
  EXPECT_EQ(v.Fill(0, {"Ann"}), "Ann gives up");
  EXPECT_EQ(v.Fill(3, {"Ann"}), "Ann gives up");
  EXPECT_EQ(v.Value(4), "%1% gives up");
  EXPECT_EQ(before, "%1% folds") << "a view read before the change still shows the text it read";
  v.SetValue(3, "%1% passe");
  EXPECT_EQ(v.Fill(3, {"Ann"}), "Ann passe");
  EXPECT_TRUE(v.SameAsSlot0(2));
  EXPECT_FALSE(v.SameAsSlot0(3));
  const std::string_view row[5] = {"", "", "%blank%", "", ""};
  v.SetTranslations(row);
  EXPECT_EQ(v.Fill(3, {"Ann"}), "");
  EXPECT_EQ(v.Value(3, true), "%blank%");
  EXPECT_FALSE(v.SameAsSlot0(3));
  v.Reset();
  EXPECT_EQ(v.Fill(3, {"Ann"}), "Ann folds");
  EXPECT_TRUE(v.SameAsSlot0(3));
}

}  // namespace
