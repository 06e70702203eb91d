/*
 * Checks the small text converters that settings and parsers lean on: yes/no texts, integers with
 * a fallback, and trimming. The converters take a default and return it for text they do not
 * accept instead of reporting an error.
 */
#include "core/TextHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Letter case is ignored but blanks are not: " yes" is not recognised and yields the default, as
// "y" and the empty text do.
TEST(TextHelpers, YesNo) {
  EXPECT_EQ(YesNoText(true), "Yes");
  EXPECT_EQ(YesNoText(false), "No");
  struct {
    const char* text;
    bool def, result;
  } cases[] = {{"Yes", false, true}, {"YES", false, true}, {"yEs", false, true}, {"No", true, false},
               {"nO", true, false},  {"", true, true},      {"", false, false},   {"y", true, true},
               {" yes", false, false}, {"true", false, false}};
  for (const auto& c : cases) EXPECT_EQ(YesNoToBool(c.text, c.def), c.result) << c.text;
}

// Surrounding blanks are allowed, and "$" or "0x" marks hexadecimal. Trailing characters, a prefix
// without digits and overflow give the default.
TEST(TextHelpers, TextToInt) {
  struct {
    const char* text;
    int64_t result;
  } cases[] = {{"42", 42},      {" -7 ", -7},   {"+3", 3},          {"$1F", 31},        {"0x10", 16},
               {"", -1},        {"12a", -1},    {"1.5", -1},        {"-", -1},          {"0x", -1},
               {"9223372036854775807", std::numeric_limits<int64_t>::max()},
               {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
               {"9223372036854775808", -1}, {"99999999999999999999999", -1}};
  for (const auto& c : cases) EXPECT_EQ(TextToInt64(c.text, -1), c.result) << c.text;
  // 3000000000 fits 64 bits but not an int, so the default is returned rather than a cut-off
  // value.
  EXPECT_EQ(TextToInt("3000000000", 5), 5);
  EXPECT_EQ(TextToInt("-12", 5), -12);
}

TEST(TextHelpers, Trim) {
  EXPECT_EQ(Trim(" \t\r\nab c\r\n "), "ab c");
  EXPECT_EQ(TrimLeft("  x  "), "x  ");
  EXPECT_EQ(TrimRight("  x  "), "  x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xC3\xA9 "), "\xC3\xA9");  // bytes of a sequence are never taken for blanks
}

}  // namespace
