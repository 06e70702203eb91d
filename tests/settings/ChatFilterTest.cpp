#include <gtest/gtest.h>

#include <string>

#include "base/UnicodeText.h"
#include "settings/ChatFilter.h"
#include "settings/SystemSettings.h"

namespace {

class ChatFilter : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

const std::string kSmile = Utf8Char(0x1F60A);   // ":)"
const std::string kTongue = Utf8Char(0x1F61D);  // ":P"
const std::string kFrown = Utf8Char(0x2639);    // ":("
const std::string kGrin = Utf8Char(0x1F600);

TEST_F(ChatFilter, NormalizeFilterList) {
  struct Row {
    const char* text;
    const char* normal;
  };
  const Row rows[] = {
      {"Foo\r\n\r\n  Bar\r\napple", "  bar\r\napple\r\nfoo\r\n"},  // the blank-led line sorts first, its blanks kept
      {"b\na\rC\r\n", "a\r\nb\r\nc\r\n"},                         // LF, CR and CR LF all end lines
      {"x\r\nX\r\nx", "x\r\nx\r\nx\r\n"},                         // duplicates stay
      {"\xC3\x84RGER", "\xC3\xA4rger\r\n"},                       // lower case beyond ASCII
      {"", ""},
      {"  \r\n\t\r\n", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(NormalizeFilterList(r.text), r.normal) << r.text;
}

TEST_F(ChatFilter, FilterTermsBecomeAsterisks) {
  struct Row {
    const char* filter;
    std::string text;
    std::string filtered;
  };
  const Row rows[] = {
      {"ass\r\n", "Classic glass", "Cl***ic gl***"},
      {"ass\r\n", "CLASS", "CL***"},
      {"bad word\r\n", "bad  word", "********"},  // blanks are squeezed first
      {"bad  word\r\n", "bad  word", "bad word"},  // so a term with two blanks never matches
      {"", "a   b  c", "a b c"},
      {"", "a\t\tb", "a\t\tb"},                    // only blanks are squeezed
      {"ab\r\nbc\r\n", "abc", "**c"},              // terms in list order
      {"aa\r\n", "aaa", "**a"},
      {" ass\r\n", "glass ass", "glass****"},
      {"\xC3\xA4rger\r\n", "So ein \xC3\x84RGER!", "So ein *****!"},  // one "*" per character
      {"x\r\n", kGrin + "x" + kGrin, kGrin + "*" + kGrin},            // an emoji beside a match stays whole
      {"\xF0\x9F\x98\x80\r\n", "a" + kGrin + "b", "a*b"},
      {"\r\n\r\nbob\r\n", "Bob", "***"},           // empty lines are no terms
  };
  for (const Row& r : rows) {
    SysVars::ChatFilter->SetsValue(r.filter);
    EXPECT_EQ(ApplyChatFilter(r.text), r.filtered) << r.filter << " / " << r.text;
  }
}

TEST_F(ChatFilter, EmoticonsStandingAsWords) {
  struct Row {
    const char* emoticons;  // nullptr: the default list
    std::string text;
    std::string result;
  };
  const Row rows[] = {
      {nullptr, "hi :)", "hi " + kSmile},
      {nullptr, ":)hi", ":)hi"},  // directly before a word: unchanged
      {nullptr, "hi:)", "hi:)"},
      {nullptr, ":P", kTongue},
      {nullptr, ":p", ":p"},  // case counts
      {nullptr, ":) :)", kSmile + " :)"},
      {nullptr, ":)  :)", kSmile + "  " + kSmile},
      {nullptr, "oh :( no", "oh " + kFrown + " no"},
      {nullptr, "  hi  ", "hi"},  // trimmed whenever there is an emoticon list
      {"", "  hi :) ", "  hi :) "},
      {"  \r\n", "  hi :) ", "  hi :) "},
      {"2764=<3", "I <3 you", "I \xE2\x9D\xA4 you"},
      {"ZZ=:)\r\n0=:(\r\nD800=:D\r\n110000=:x\r\nA=:o\r\n=:|\r\nsmile\r\n1F600=", "a :) :( :D :x :o :| smile",
       "a :) :( :D :x :o :| smile"},  // entries without a character or an emoticon change nothing
      {"1F600=", "", ""},
      {"1F600=", "  ", ""},
      {"1f600=:-)", "well :-)", "well " + kGrin},
  };
  for (const Row& r : rows) {
    if (r.emoticons) SysVars::ChatEmoticons->SetsValue(r.emoticons);
    else SysVars::ChatEmoticons->SetDefault();
    EXPECT_EQ(ApplyEmoticons(r.text), r.result) << (r.emoticons ? r.emoticons : "default") << " / " << r.text;
  }
}

TEST_F(ChatFilter, Profanity) {
  struct Row {
    const char* filter;
    std::string text;
    bool found;
  };
  const Row rows[] = {
      {"bob\r\n", "BOBBY", true},
      {"bob\r\n", "jimbobjones", true},
      {"bob\r\n", "alice", false},
      {"", "bob", false},
      {"\r\n\r\n", "bob", false},
      {"BOB\r\n", "bob", false},  // terms are compared as stored
      {"\xC3\xA4rger\r\n", "\xC3\x84RGER", true},
      {"alice\r\nbob\r\n", "xBoBx", true},
  };
  for (const Row& r : rows) {
    SysVars::ChatFilter->SetsValue(r.filter);
    EXPECT_EQ(HasProfanity(r.text), r.found) << r.filter << " / " << r.text;
  }
}

}  // namespace
