// The manager's own JSON routines: what the server's messages and an imported file look like to it.
#include <gtest/gtest.h>

#include "manager/ManagerJson.h"

using hallkeeper::JsonQuote;
using hallkeeper::NameValues;
using hallkeeper::ParseJsonObject;

TEST(ManagerJson, QuoteEscapesItsEightCharactersOnly) {
  EXPECT_EQ(JsonQuote("a\b\t\n\f\r\"/\\z"), "\"a\\b\\t\\n\\f\\r\\\"\\/\\\\z\"");
  // No \u escapes: other control characters and UTF-8 pass as they are.
  EXPECT_EQ(JsonQuote(std::string("\x01\xC3\xA9", 3)), std::string("\"\x01\xC3\xA9\"", 5));
  EXPECT_EQ(JsonQuote(""), "\"\"");
}

TEST(ManagerJson, ParsesFlatObjectsAsTheManagerReadsThem) {
  struct Case {
    const char* text;
    bool keepQuotes;
    NameValues want;
  } cases[] = {
      {R"({"Command":"Status","Running":"Yes","Memory":12345,"Threads":17,"CPU":1.5,"UpTime":"0 days  1 hr  2 mins"})",
       false,
       {{"Command", "Status"}, {"Running", "Yes"}, {"Memory", "12345"}, {"Threads", "17"}, {"CPU", "1.5"},
        {"UpTime", "0 days  1 hr  2 mins"}}},
      // Escapes: \r\n become line breaks; \" \\ \/ give the character; \u gives u and its digits.
      {R"({"Report":"a\r\nb\\c\/d\"e\u0041"})", false, {{"Report", "a\r\nb\\c/d\"eu0041"}}},
      {R"({"A":"x","B":true,"C":null})", true, {{"A", "\"x\""}, {"B", "true"}, {"C", "null"}}},
      // Arrays and objects are kept raw; brackets are not counted, so a nested one ends it early.
      {R"({"L":["a","]",1],"O":{"k":"}"},"Z":1})", false, {{"L", R"(["a","]",1])"}, {"O", R"({"k":"}"})"}, {"Z", "1"}}},
      {R"({"L":[[1,2],3],"Z":1})", false, {{"L", "[[1,2]"}, {"Z", "1"}}},
      // Blanks before a value are skipped; a text cut short gives what it had.
      {"{ \"A\" : \"1\" , \"B\":  2 }", false, {{"A", "1"}, {"B", "2 "}}},
      {R"({"A":"1","B":"2)", false, {{"A", "1"}}},
      {"no object", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseJsonObject(c.text, c.keepQuotes), c.want) << c.text;
}

TEST(ManagerJson, QuoteAndParseRoundTrip) {
  const std::string texts[] = {"plain", "C:\\Program Files\\x", "line\r\nbreak", "\"quoted\"", "a/b", ""};
  for (const std::string& t : texts) {
    NameValues back = ParseJsonObject("{" + JsonQuote("N") + ":" + JsonQuote(t) + "}", false);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second, t);
  }
}
