#include "base/UnicodeText.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(UnicodeText, MalformedSequencesBecomeOneReplacementPerSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x82\xA1", "\xF0\x9F\x82\xA1"},           // 4-byte sequence kept
      {"a\x80z", "a" + kFFFD + "z"},                          // stray continuation byte
      {"\xC0\xAF", kFFFD + kFFFD},                            // overlong lead is never valid
      {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},                // overlong 3-byte form
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},                // encoded surrogate
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},    // above U+10FFFF
      {"\xE2\x82", kFFFD},                                    // truncated at the end: one subpart
      {"\xE2\x82z", kFFFD + "z"},                             // truncated before ASCII
      {"\xF0\x9F\x82", kFFFD},
      {"\xFF\xFE", kFFFD + kFFFD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(UnicodeText, EncodesEveryPlaneAndRejectsSurrogates) {
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\U0001F0A1', U'\U0010FFFF'}) {
    std::string s = Utf8Char(cp);
    size_t pos = 0;
    EXPECT_EQ(Utf8Next(s, pos), cp);
    EXPECT_EQ(pos, s.size());
  }
  EXPECT_EQ(Utf8Char(0xD800), kFFFD);
  EXPECT_EQ(Utf8Char(0x110000), kFFFD);
}

TEST(UnicodeText, CountsAndCutsByCodePoint) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x82\xA1z";  // a é € 🂡 z: 5 code points, 11 bytes
  EXPECT_EQ(Utf8Length(s), 5u);
  EXPECT_EQ(Utf8Left(s, 2), "a\xC3\xA9");
  EXPECT_EQ(Utf8Left(s, 99), s);
  EXPECT_EQ(Utf8Mid(s, 2, 2), "\xE2\x82\xAC\xF0\x9F\x82\xA1");
  EXPECT_EQ(Utf8Mid(s, 4), "z");
  EXPECT_EQ(Utf8Mid(s, 9), "");
  // Byte cuts never end inside a sequence.
  struct {
    size_t max;
    std::string expect;
  } cuts[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {5, "a\xC3\xA9"}, {6, "a\xC3\xA9\xE2\x82\xAC"},
              {9, "a\xC3\xA9\xE2\x82\xAC"}, {10, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x82\xA1"}, {11, s}};
  for (const auto& c : cuts) EXPECT_EQ(Utf8CutBytes(s, c.max), c.expect) << c.max;
}

TEST(UnicodeText, Utf16RoundTripAndLoneSurrogates) {
  const std::string s = "x\xC3\xA9\xF0\x9F\x82\xA1";
  std::u16string w = Utf8ToUtf16(s);
  EXPECT_EQ(w, (std::u16string{u'x', u'\u00E9', 0xD83C, 0xDCA1}));
  EXPECT_EQ(Utf16ToUtf8(w), s);
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83C, u'a'}), kFFFD + "a");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDCA1}), kFFFD);
}

TEST(UnicodeText, SimpleCaseFoldCoversMoreThanAscii) {
  struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Alice", "aLICE", true},
      {"\xC3\x89mile", "\xC3\xA9MILE", true},                        // É / é
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", true},  // Σ / σ
      {"\xCF\x82", "\xCF\x83", true},                                // final sigma folds to σ (status C)
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", true},  // Иван / иван
      {"\xE2\x84\xAA", "k", true},                                   // Kelvin sign
      {"Dar\xE2\x84\xAA", "DARk", true},                             // ... after an ASCII run, lengths apart
      {"Dar\xE2\x84\xAAo", "DARk", false},
      {"Dark", "dar", false},
      {"stra\xC3\x9F" "e", "STRASSE", false},                        // ß has no simple fold to "ss"
      {"\xC4\xB0", "i", false},                                      // İ folds only by the full/Turkic rules
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"\xFF", "\xFE", false},                                       // distinct malformed bytes differ
      {"\xE2\x82", "\xE2\x83", false},                               // ...also after the same lead byte
      {"A\xF0\x9F\x82", "a\xF0\x9F\x83", false},
      {"A\xF0\x9F\x82", "a\xF0\x9F\x82", true},                     // equal bytes still compare equal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(CompareText(c.a, c.b) == 0, c.same) << c.a << " / " << c.b;
    if (c.same) {
      EXPECT_EQ(TextHash{}(c.a), TextHash{}(c.b));
    }
  }
}

TEST(UnicodeText, CompareTextIsAConsistentOrder) {
  // Orders by folded code point; antisymmetric; usable as a map key order.
  EXPECT_LT(CompareText("apple", "Banana"), 0);
  EXPECT_GT(CompareText("banana", "APPLE"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_LT(CompareText("z", "\xC3\xA9"), 0);  // é (U+00E9) after z
  // The order holds across the end of a shared ASCII run.
  EXPECT_GT(CompareText("ab\xC3\xA9", "ABz"), 0);
  EXPECT_LT(CompareText("abZ", "AB\xC3\xA9"), 0);
  EXPECT_LT(CompareText("Ab\xE2\x84\xAA", "aBl"), 0);  // Kelvin sign as k, before l
  EXPECT_GT(CompareText("Ab\xE2\x84\xAA", "aBj"), 0);
  std::map<std::string, int, TextLess> m;
  m["Player"] = 1;
  m["PLAYER"] = 2;
  m["\xC3\x89ric"] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.find("player")->second, 2);
  EXPECT_EQ(m.find("\xC3\xA9RIC")->second, 3);
  std::unordered_set<std::string, TextHash, TextEqual> set{"Bob"};
  EXPECT_EQ(set.count(std::string("bOB")), 1u);
  EXPECT_TRUE(StartsText("GET /ADMIN", "get /admin/x"));
  EXPECT_FALSE(StartsText("get /admin", "get /adm"));
}

TEST(UnicodeText, UpperAndLowerCaseMappings) {
  EXPECT_EQ(UpperCase("abc \xC3\xA9\xC3\xBF \xCF\x83 1"), "ABC \xC3\x89\xC5\xB8 \xCE\xA3 1");  // é→É, ÿ→Ÿ
  EXPECT_EQ(LowerCase("ABC \xC3\x89 \xCE\xA3 \xD0\x98"), "abc \xC3\xA9 \xCF\x83 \xD0\xB8");
  EXPECT_EQ(UpperCase("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");  // no one-to-one upper form of ß
  EXPECT_EQ(FoldCaseText("\xE1\xBA\x9E"), "\xC3\x9F");            // capital sharp s folds to ß (status S)
  EXPECT_EQ(LowerCase("a\xFF"), "a" + kFFFD);
}

TEST(UnicodeText, LetterAndDigitClasses) {
  for (char32_t c : {U'a', U'Z', U'\u00E9', U'\u03A3', U'\u0416', U'\u4E2D', U'\u05D0', U'\u02B0'})
    EXPECT_TRUE(IsUnicodeLetter(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'0', U'9', U'\u0663', U'\u0966', U'\uFF15'}) EXPECT_TRUE(IsUnicodeDigit(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'-', U' ', U'_', U'\u00B2', U'\u2160', U'\U0001F600'}) {
    EXPECT_FALSE(IsUnicodeLetterOrDigit(c)) << static_cast<uint32_t>(c);  // superscript two, Roman numeral: No/Nl
  }
}

}  // namespace

TEST(UnicodeText, FormatControlsAreTakenOutOfTextOthersRead) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text stays", "plain text stays"},
      {"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "abcdef"},         // embeddings and overrides
      {"\u2066a\u2067b\u2068c\u2069", "abc"},                      // isolates
      {"\u200Ea\u200Fb\u061Cc", "abc"},                            // marks
      {"x\u00ADy\u180E\u200Bz\u2060\u2064\uFEFF\uFFF9\uFFFB", "xyz"},  // invisible formats
      {"tab\there\nnew\x7F\u0085line", "tabherenewline"},          // C0 and C1 controls
      {"\u0627\u200C\u0628 \U0001F468\u200D\U0001F469", "\u0627\u200C\u0628 \U0001F468\u200D\U0001F469"},  // joiners
      {"bad \xC0\xAF end", "bad \uFFFD\uFFFD end"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutFormatControls(c.in), c.out) << c.in;
}

TEST(UnicodeText, StoredTextFaultNamesTheFirstFault) {
  struct Case {
    std::string in;
    bool lineBreaks;
    std::string fault;
  } cases[] = {
      {"Table \u00E9t\u00E9 \u0627\u0644 \U0001F0A1 \u200E\u200F", false, ""},  // letters, symbols, marks pass
      {"\uFFFD written out", false, "holds invalid UTF-8"},  // what a decoder made of bytes that were no UTF-8
      {"", false, ""},
      {std::string("a\0b", 3), false, "holds a control character (U+0000)"},
      {"red \x1B[31m", false, "holds a control character (U+001B)"},
      {"tab\there", false, "holds a control character (U+0009)"},
      {"del\x7F", false, "holds a control character (U+007F)"},
      {"next\u0085line", false, "holds a control character (U+0085)"},
      {"two\r\nlines", false, "holds a control character (U+000D)"},
      {"two\r\nlines", true, ""},
      {"tab\tin memo", true, "holds a control character (U+0009)"},
      {"abc\u202Efed", false, "holds a direction override (U+202E)"},
      {"\u202Aembedded", true, "holds a direction override (U+202A)"},
      {"iso\u2067late", false, "holds a direction override (U+2067)"},
      {"\xFF\xFE\x80", false, "holds invalid UTF-8"},
      {"over\xC0\xAFlong", false, "holds invalid UTF-8"},
      {"cut \xE2\x82", false, "holds invalid UTF-8"},
      {"surrogate \xED\xA0\x80", false, "holds invalid UTF-8"},
      {"first wins \x01\xFF", false, "holds a control character (U+0001)"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredTextFault(c.in, c.lineBreaks), c.fault) << c.in;
}
