/*
 * Checks small parsing, trimming, splitting and formatting functions, mostly by running tables of
 * inputs through one call each. The rows concentrate on limits and refused input, and streaming
 * the input into each check shows which row failed.
 */
#include "base/TextHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TextHelpers, YesNo) {
  EXPECT_EQ(YesNoText(true), "Yes");
  EXPECT_EQ(YesNoText(false), "No");
  // Text that is neither word gives back the default, so " yes" with false stays false: blanks are
  // not trimmed here.
  struct {
    const char* text;
    bool def, result;
  } cases[] = {{"Yes", false, true}, {"YES", false, true}, {"yEs", false, true}, {"No", true, false},
               {"nO", true, false},  {"", true, true},      {"", false, false},   {"y", true, true},
               {" yes", false, false}, {"true", false, false}};
  for (const auto& c : cases) EXPECT_EQ(YesNoToBool(c.text, c.def), c.result) << c.text;
}

TEST(TextHelpers, TextToInt) {
  // The default -1 marks refusal. Blanks around a number are accepted and "$1F" is hexadecimal,
  // 1*16+15 = 31, while one past the 64-bit maximum is refused instead of wrapping.
  struct {
    const char* text;
    int64_t result;
  } cases[] = {{"42", 42},      {" -7 ", -7},   {"+3", 3},          {"$1F", 31},        {"0x10", 16},
               {"", -1},        {"12a", -1},    {"1.5", -1},        {"-", -1},          {"0x", -1},
               {"9223372036854775807", std::numeric_limits<int64_t>::max()},
               {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
               {"9223372036854775808", -1}, {"99999999999999999999999", -1}};
  for (const auto& c : cases) EXPECT_EQ(TextToInt64(c.text, -1), c.result) << c.text;
  // 3000000000 fits 64 bits but not 32, so the narrower function returns its default, not a
  // truncated number.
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

namespace {

TEST(TextHelpers, SmallRoutines) {
  EXPECT_EQ(TextBeforeColon("host:8080"), "host");
  EXPECT_EQ(TextBeforeColon("a:b:c"), "a");
  EXPECT_EQ(TextBeforeColon("nocolon"), "");
  // Spaces go along with the brackets, which is why 2 and 3 run together.
  EXPECT_EQ(StripBrackets("[1, 2] [3]"), "1,23");
  EXPECT_EQ(HexCodeText(31), "0000001F");
  // Negative codes appear as their 32-bit two's complement pattern in parentheses.
  EXPECT_EQ(HexCodeText(-1), "(FFFFFFFF)");
  EXPECT_EQ(HexCodeText(INT32_MIN), "(80000000)");
  // The explicit length keeps the leading zero byte, where a plain C string would end.
  EXPECT_EQ(HexText(std::string("\x00\xAB\x7F", 3)), "00AB7F");
  // Blank text holds no items, but a lone comma separates two empty ones.
  struct {
    const char* text;
    int count;
  } commas[] = {{"", 0}, {"   ", 0}, {"a", 1}, {"a,b", 2}, {",", 2}, {" a, b ,c ", 3}};
  for (const auto& c : commas) EXPECT_EQ(CommaItemCount(c.text), c.count) << c.text;
  EXPECT_EQ(ReplaceFirst("%1% and %1%", "%1%", "x"), "x and %1%");
  EXPECT_EQ(ReplaceFirst("abc", "", "x"), "abc");
  // The separator matches only as a whole: the comma in ",c" has no space after it and stays.
  EXPECT_EQ(SplitText("a, b, ,c", ", "), (std::vector<std::string>{"a", "b", ",c"}));
  EXPECT_EQ(SplitText("", ", "), (std::vector<std::string>{""}));
}

TEST(TextHelpers, SplitAtHyphen) {
  // Only the first hyphen splits, and the right part is cut to 64 characters: 63 F's and one
  // two-byte letter make 65 bytes.
  struct {
    std::string text;
    bool ok;
    std::string left, right;
  } cases[] = {
      {"0A1B2C3D-ABCDEF", true, "0A1B2C3D", "ABCDEF"},
      {"nohyphen", false, "", ""},
      {"a-b-c", true, "a", "b-c"},
      {"-x", true, "", "x"},
      {"s-" + std::string(70, 'F'), true, "s", std::string(64, 'F')},
      // The cut counts characters, never splitting one.
      {"s-" + std::string(63, 'F') + "\xC3\xA9\xC3\xA9", true, "s", std::string(63, 'F') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Prefilled so that the "nohyphen" row proves both outputs are emptied even when the result is
    // false.
    std::string l = "junk", r = "junk";
    EXPECT_EQ(SplitAtHyphen(c.text, l, r), c.ok) << c.text;
    EXPECT_EQ(l, c.left) << c.text;
    EXPECT_EQ(r, c.right) << c.text;
  }
}

TEST(TextHelpers, IsTokenText) {
  // The limit is 15 characters, not bytes, and an allowed leading minus is not counted, but it
  // must be followed by something.
  struct {
    std::string text;
    bool allowMinus, ok;
  } cases[] = {
      {"", false, true},
      {"VIP2026", false, true},
      {"\xC3\xA9t\xC3\xA9", false, true},                  // été
      {"\xD0\xA2\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBD", false, true},  // Токен
      {"\xD9\xA1\xD9\xA2", false, true},                    // Arabic-Indic digits
      {"ab-cd", true, false},
      {"ab cd", false, false},
      {"-vip", false, false},
      {"-vip", true, true},
      {"-", true, false},
      {"--a", true, false},
      {std::string(15, 'a'), false, true},
      {std::string(16, 'a'), false, false},
      {"-" + std::string(15, 'a'), true, true},
      {"-" + std::string(16, 'a'), true, false},
      {std::string(15, 'a') + "\xC3\xA9", false, false},   // 16 characters, 17 bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false, true},  // 8 chars, 16 bytes
      {"ab\xFF", false, false},
      {"a_b", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTokenText(c.text, c.allowMinus), c.ok) << c.text << " " << c.allowMinus;
}

}  // namespace

#include <sstream>

namespace {

TEST(TextHelpers, StreamTextRestoresThePosition) {
  std::istringstream in(std::string("ab\0c\xC3\xA9", 6));
  // Starting in the middle shows that the whole stream is returned, not just the rest from the
  // current position.
  in.seekg(3);
  EXPECT_EQ(StreamText(in), std::string("ab\0c\xC3\xA9", 6));
  EXPECT_EQ(in.tellg(), 3);
  // Reading on proves the stream is still usable after having been read to its end.
  EXPECT_EQ(in.get(), 'c');
}

}  // namespace
