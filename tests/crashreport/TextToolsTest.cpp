// The library's own text routines: searches in both directions, case folding that keeps byte
// positions, padding and hexadecimal forms, lists and sizes.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "crashreport/TextTools.h"

// Positions are 1-based byte positions, and 0 means no match. When from is greater than to, the
// search runs backward: "b" in "abcb" is found at 4 from the end, but at 2 when it starts at 3.
TEST(TextTools, SearchesRunForwardOrBackwardBetweenTwoPositions) {
  struct Case {
    const char* search;
    const char* text;
    int from, to, want;
  } cases[] = {
      {"b", "abcb", kTextEnd, 1, 4},  // backward from the end
      {"b", "abcb", 1, kTextEnd, 2},
      {"b", "abcb", 3, kTextEnd, 4},
      {"b", "abcb", 3, 1, 2},
      {"b", "abcb", 0, kTextEnd, 0},  // a position of 0 finds nothing
      {"b", "abcb", 1, 0, 0},
      {"cb", "abcb", 1, 2, 0},  // the match must start within the range
      {"", "abcb", 1, kTextEnd, 0},
      {"abcbx", "abcb", 1, kTextEnd, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindText(c.search, c.text, c.from, c.to), c.want) << c.search << " " << c.from;
  // Case folding keeps each letter's length in UTF-8, so a position in the folded text holds.
  EXPECT_EQ(FindTextCI("ÄB", "xxäb", 1, kTextEnd), 3);
  // The Œ lies outside Latin-1, but both its cases take two bytes in UTF-8, so the match starts at
  // byte 8, right after the seven bytes of "chef-d'".
  EXPECT_EQ(FindTextCI("Œuvre", "chef-d'œuvre"), 8);
}

TEST(TextTools, CaseInsensitiveComparisonFoldsLatinLettersOnly) {
  EXPECT_TRUE(TextEqualsCI("MÜNCHEN", "münchen"));
  EXPECT_TRUE(TextEqualsCI("ŠŽŸ", "šžÿ"));
  // These two signs lie exactly 0x20 apart, like À and à, so a fold that shifts the whole range
  // would make them equal.
  EXPECT_FALSE(TextEqualsCI("×", "÷"));  // the multiplication sign is no letter
  EXPECT_FALSE(TextEqualsCI("abc", "abcd"));
  // An item has to match as a whole: "process" is the beginning of the second item and still isn't
  // found.
  EXPECT_TRUE(IsListItemCI("modules|processes", "PROCESSES", '|'));
  EXPECT_FALSE(IsListItemCI("modules|processes", "process", '|'));
  EXPECT_FALSE(IsListItem("a||b", "", '|'));
  EXPECT_TRUE(StartsWithCI("Segmentation", "SEG"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
}

// The first flag ignores case, the second repeats until no match is left. Four spaces hold two
// pairs, which one pass turns into two spaces, a pair again; a further pass leaves one.
TEST(TextTools, ReplaceGrowsShrinksAndCollapsesRuns) {
  std::string text = "a  b    c";
  EXPECT_TRUE(ReplaceText(text, "  ", " ", false, true));
  EXPECT_EQ(text, "a b c");
  text = "x.y.z";
  EXPECT_TRUE(ReplaceText(text, ".", "::", false));
  EXPECT_EQ(text, "x::y::z");
  text = "aXa";
  EXPECT_TRUE(ReplaceText(text, "x", "xx", true, true));  // a longer replacement never matches itself for ever
  EXPECT_EQ(text, "axxa");
  text = "abab";
  EXPECT_TRUE(ReplaceText(text, "ab", "ab", false, true));  // nor one of the same length
  EXPECT_EQ(text, "abab");
  text = "CrLf\r\n";
  EXPECT_TRUE(DeleteText(text, "\r\n"));
  EXPECT_EQ(text, "CrLf");
  // The result tells whether something was replaced, so a text without a match gives false.
  EXPECT_FALSE(ReplaceText(text, "q", "w", false));
  EXPECT_TRUE(DeleteChar(text, 'f'));
  EXPECT_EQ(text, "CrL");
  EXPECT_EQ(TrimBlanks(" \t\x01 x y \r\n"), "x y");
  EXPECT_EQ(TrimBlanks("   "), "");
}

// A positive width pads on the left, a negative one on the right. FormatInt counts the sign in the
// width (-7 in 4 gives "-007"), while FormatHex counts digits without the dollar (255 in 4 gives
// "$00ff", five characters).
TEST(TextTools, NumbersPadAndHexadecimalKeepsItsDollar) {
  EXPECT_EQ(FormatInt(7, 3, '0'), "007");
  EXPECT_EQ(FormatInt(-7, 4, '0'), "-007");
  EXPECT_EQ(FormatInt(7, -4, ' '), "7   ");
  // The lowest value has no positive counterpart in 64 bits, so a conversion that simply negates
  // first would overflow.
  EXPECT_EQ(FormatInt(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(FormatHex(0, 1, '0'), "$0");
  EXPECT_EQ(FormatHex(255, 4, ' '), "  $ff");
  EXPECT_EQ(FormatHex(255, 4, '0'), "$00ff");
  EXPECT_EQ(FormatHex(255, -4, ' '), "$ff  ");
  EXPECT_EQ(FormatHex(1234, 1, '0'), "$4d2");
  EXPECT_EQ(FormatHex(UINT64_MAX), "$ffffffffffffffff");
  // The x takes up a decimal place with the value 0: 12 * 10 + 0 = 120.
  EXPECT_EQ(ParseInt(false, "12x"), 120);
  EXPECT_EQ(ParseInt(false, "-42"), -42);
  EXPECT_EQ(ParseInt(true, "ff"), 255);
  EXPECT_EQ(ParseInt(false, ""), 0);
  EXPECT_EQ(FormatByteSize(1023), "1023 Bytes");
  EXPECT_EQ(FormatByteSize(1536), "1.50 KB");
  EXPECT_EQ(FormatByteSize(1024), "1.00 KB");
  EXPECT_EQ(FormatByteSize(5 * 1024 * 1024 + 1024 * 1024 / 4), "5.25 MB");
  // The shift is done in 64 bits because 3 << 30 is 3221225472, more than a 32-bit int can hold.
  EXPECT_EQ(FormatByteSize(int64_t{3} << 30), "3.00 GB");
}

// Items are numbered from 1, and an index outside the list, such as 0 or 4 of three, gives an
// empty text. Tidying trims the items and drops blank ones together with their delimiter.
TEST(TextTools, DelimitedLists) {
  EXPECT_EQ(CountItems("", '|'), 0);
  EXPECT_EQ(CountItems("a", '|'), 1);
  EXPECT_EQ(CountItems("a|b|c", '|'), 3);
  EXPECT_EQ(ItemOfList("a|b|c", 2, '|'), "b");
  EXPECT_EQ(ItemOfList("a|b|c", 3, '|'), "c");
  EXPECT_EQ(ItemOfList("a|b|c", 4, '|'), "");
  EXPECT_EQ(ItemOfList("a|b|c", 0, '|'), "");
  std::string list = " a | | b ";
  TidyDelimitedList(list, '|');
  EXPECT_EQ(list, "a|b");
  list = "   ";
  TidyDelimitedList(list, '|');
  EXPECT_EQ(list, "");
}

TEST(TextTools, IdentifiersPathsAndErrorTexts) {
  EXPECT_TRUE(IsIdentifier("_Some9", false));
  EXPECT_FALSE(IsIdentifier("9lives", false));
  EXPECT_FALSE(IsIdentifier("System.Sysutils", false));
  EXPECT_TRUE(IsIdentifier("System.Sysutils", true));
  EXPECT_FALSE(IsIdentifier("", true));
  EXPECT_EQ(FileExtOf("/dir.v2/file"), ".v2/file");  // searched over folders too
  EXPECT_EQ(FileExtOf("/dir/file"), "");
  EXPECT_EQ(FileNameOnly("/usr/lib/libc.so.6"), "libc.so.6");
  // The folder keeps its closing slash, so folder and file name put together give the path again.
  EXPECT_EQ(FolderOf("/usr/lib/libc.so.6"), "/usr/lib/");
  EXPECT_EQ(FolderOf("libc.so.6"), "");
  EXPECT_EQ(PathRoot("/usr/lib"), "/");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_NE(SystemErrorText(99999).find("99999"), std::string::npos);
  EXPECT_EQ(std::string(BoolToSign(true)) + BoolToSign(false), "+-");
}
