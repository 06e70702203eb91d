/*
 * Checks the JSON writers and readers around TPacket, a list of "name=value" lines in which the
 * value is ready JSON when written and decoded text when read. The writers quote and join values
 * in the given order. ParseJsonObject and ParseJsonArray are lenient and return what they could
 * read, while ParseJsonStringArray and IsJsonObject accept or reject the text as a whole. Most
 * tests run a table of inputs and expected results, and one sends a written packet back through
 * the readers.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(Json, JsonQuote) {
  // The control character case gives its length, 3, because its last byte is a NUL at which a
  // plain literal would end.
  struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"a/b", "\"a\\/b\""},
      {"tab\there", "\"tab\\there\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o\\/\""},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},   // non-ASCII raw
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {std::string("\x01\x1F\x00", 3), "\"\\u0001\\u001f\\u0000\""},   // other controls escaped
      {"\x7F", "\"\x7F\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},                               // malformed UTF-8 never reaches the wire
      {"'<>&", "\"'<>&\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(Json, WritersKeepOrderAndAddNoBlanks) {
  EXPECT_EQ(JsonArray({}, true), "[]");
  // With true the items are quoted as strings; with false they are inserted as they stand and must
  // already be valid JSON.
  EXPECT_EQ(JsonArray({"a", "b/c"}, true), "[\"a\",\"b\\/c\"]");
  EXPECT_EQ(JsonArray({"1", "{\"x\":2}", "true"}, false), "[1,{\"x\":2},true]");
  EXPECT_EQ(JsonBool(true), "true");
  EXPECT_EQ(JsonBool(false), "false");
  EXPECT_EQ(JsonObject({}), "{}");
  TPacket p;
  // Add stores the value as given, so a string must go through JsonQuote first; AddText below does
  // the quoting itself.
  p.Add("Command", JsonQuote("Table"));
  p.AddInt("PNum", 42);
  p.AddBool("Open", false);
  p.Add("Seats", JsonArray({"1", "2"}, false));
  p.AddText("Msg", "a=b");
  EXPECT_EQ(p.Json(), "{\"Command\":\"Table\",\"PNum\":42,\"Open\":false,\"Seats\":[1,2],\"Msg\":\"a=b\"}");
  EXPECT_EQ(JsonObject({"Zeta=1", "Alpha=2"}), "{\"Zeta\":1,\"Alpha\":2}");
}

TEST(Json, PacketLookupIgnoresCaseAndTakesTheFirstLine) {
  TPacket p{"Response=Login", "player=Bob", "Player=Eve", "Note=x=y", "Empty="};
  // Two lines match without regard to case, "player=Bob" and "Player=Eve"; the first one wins.
  EXPECT_EQ(p.Value("PLAYER"), "Bob");
  // The line is split at its first "=", so the value may contain more of them.
  EXPECT_EQ(p.Value("note"), "x=y");
  EXPECT_EQ(p.Value("Empty"), "");
  EXPECT_EQ(p.Value("Missing"), "");
  // Value gives an empty text both for an empty value and for a missing name; HasName tells them
  // apart.
  EXPECT_FALSE(p.HasName("Missing"));
  EXPECT_EQ(p.IndexOfName("response"), 0);
  p.SetValue("NOTE", "z");
  // The line is replaced in its place and keeps the stored spelling "Note", not the "NOTE" asked
  // for.
  EXPECT_EQ(p[3], "Note=z");
  p.SetValue("New", "1");
  EXPECT_EQ(p.back(), "New=1");
}

TEST(Json, JsEscape) {
  // The slash can stay, since without a raw "<" the text cannot close a script block.
  EXPECT_EQ(JsEscape("</script>"), "\\x3C/script\\x3E");
  EXPECT_EQ(JsEscape("<>&\""), "\\x3C\\x3E\\x26\\x22");
  EXPECT_EQ(JsEscape("a\\b\r\nc'"), "a\\x5Cb\\x0D\\x0Ac\\x27");
  EXPECT_EQ(JsEscape("x\xE2\x80\xA8y\xE2\x80\xA9z"), "x\\u2028y\\u2029z");
  EXPECT_EQ(JsEscape("caf\xC3\xA9 /"), "caf\xC3\xA9 /");
}

TEST(Json, ParseJsonObject) {
  // Strings are unescaped, while numbers, literals and nested values are copied as source text,
  // blanks included. A member whose string never closes is dropped, but those before it are kept:
  // {"a":1,"b":"open gives just a=1.
  struct {
    std::string in;
    // When true, string values keep surrounding quotes, which tells the string "x" from a bare
    // value. The content is still unescaped, so the result need not be valid JSON.
    bool quote;
    Lines out;
  } cases[] = {
      {R"({"Response":"Login","Name":"Bob"})", false, {"Response=Login", "Name=Bob"}},
      {R"({"a":"say \"hi\""})", false, {"a=say \"hi\""}},
      {R"({"a":"say \"hi\""})", true, {"a=\"say \"hi\"\""}},  // quoted, inner quote bare
      {R"({"n":12 ,"m":3})", false, {"n=12 ", "m=3"}},          // blank before the comma stays
      {R"({"t":true,"f":false,"z":null})", false, {"t=true", "f=false", "z=null"}},
      {R"({"arr":[{"s":"]"},2],"x":1})", false, {"arr=[{\"s\":\"]\"},2]", "x=1"}},
      {R"({"o":{},"p":{"q":{"r":"}"}}})", false, {"o={}", "p={\"q\":{\"r\":\"}\"}}"}},
      {R"({"last":[1,2]})", false, {"last=[1,2]"}},
      {R"({"n":[1,2],"q":"x"})", true, {"n=[1,2]", "q=\"x\""}},
      {"{}", false, {}},
      {"{  }", false, {}},
      {"no object", false, {}},
      {R"({"a":"never closed)", false, {}},
      {R"({"a":1,"b":"open)", false, {"a=1"}},
      {R"(junk {"a" : "x"} {"b":2})", false, {"a=x"}},
      {R"({"e":"\b\f\n\r\t\/\\\q"})", false, {"e=\b\f\n\r\t/\\q"}},
      {"{\"s\":\"caf\xC3\xA9\"}", false, {"s=caf\xC3\xA9"}},
      {R"({"esc":"a\"b","raw":["a\"]",1]})", false, {"esc=a\"b", "raw=[\"a\\\"]\",1]"}},
      {R"({"u":"\u00e9\u20AC"})", false, {"u=\xC3\xA9\xE2\x82\xAC"}},
      {R"({"p":"\ud83c\udca1"})", false, {"p=\xF0\x9F\x82\xA1"}},              // surrogate pair
      {R"({"l":"\ud83cx","h":"\udca1"})", false, {"l=\xEF\xBF\xBDx", "h=\xEF\xBF\xBD"}},  // lone surrogates
      {R"({"v":"\u12"})", false, {"v=u12"}},                                    // not an escape: the letter
      {R"({"trail":"x\)", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseJsonObject(c.in, c.quote), Lines(c.out)) << c.in;
}

TEST(Json, ParseJsonArray) {
  // An item counts once a comma or the closing bracket ends it, so "[1, 2" gives only "1". Strings
  // lose their quotes and then look the same as numbers.
  struct {
    std::string in;
    Lines out;
  } cases[] = {
      {R"(["a\nb",12 ,"c"])", {"a\nb", "12 ", "c"}},
      {"[]", {}},
      {"[ ]", {}},
      {"[1,2,]", {"1", "2"}},
      {R"([{"a":1},2])", {"{\"a\":1}", "2"}},  // nested items are not recognised
      {R"(["x\"y","\u00e9"])", {"x\"y", "\xC3\xA9"}},
      {"no array", {}},
      {"[\"open", {}},
      {"[1, 2", {"1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseJsonArray(c.in), Lines(c.out)) << c.in;
}

// Only an array of strings and nothing else passes; an import tells a record that holds anything
// else that it is mistyped, rather than reading names out of it.
TEST(Json, ParseJsonStringArray) {
  struct {
    std::string in;
    // nullopt means the text is not an array of strings; an empty array is valid and gives an
    // empty list.
    std::optional<Lines> out;
  } cases[] = {
      {R"(["ann", "ben"])", Lines{"ann", "ben"}},
      {" [ \"a,b\" , \"]\" ] ", Lines{"a,b", "]"}},
      {R"(["x\"y","\u00e9"])", Lines{"x\"y", "\xC3\xA9"}},
      {"[]", Lines{}},
      {"[ ]", Lines{}},
      {"ann", std::nullopt},  // a string where the array belongs
      {"", std::nullopt},     // the member missing
      {R"(["ann",5])", std::nullopt},
      {R"(["ann",["ben"]])", std::nullopt},
      {R"([{"a":"b"}])", std::nullopt},
      {R"(["ann",])", std::nullopt},
      {R"([,"ann"])", std::nullopt},
      {R"(["ann"] x)", std::nullopt},
      {R"(["ann")", std::nullopt},
      {R"(["ann)", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::vector<std::string>> got = ParseJsonStringArray(c.in);
    // Stops the test on a mismatch, so that c.out below is read only when it holds a value.
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in;
    if (got) {
      EXPECT_EQ(*got, *c.out) << c.in;
    }
  }
}

TEST(Json, WrittenPacketsReadBack) {
  TPacket p;
  // The literal is split before the f because a hex escape takes all hex digits that follow;
  // joined, \xA8f would be one escape too large for a char.
  std::string tricky = "a\"b\\c/d\te\xE2\x80\xA8" "f\x01g\xC3\xA9";
  p.AddText("Text", tricky);
  p.AddInt("N", -5);
  p.Add("List", JsonArray({"x,y", "]"}, true));
  TPacket back = ParseJsonObject(p.Json());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back.Value("Text"), tricky);
  EXPECT_EQ(back.Value("N"), "-5");
  // The object reader leaves the nested array as source text, so a second parse decodes it. The
  // comma and bracket inside the strings must not end an item or the array.
  EXPECT_EQ(ParseJsonArray(back.Value("List")), (Lines{"x,y", "]"}));
}

TEST(Json, IsJsonObjectAcceptsOnlyOneWellFormedObject) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Unlike ParseJsonObject, the check allows nothing but blanks around the object and refuses
  // trailing commas, unknown escapes and raw control characters. The NUL case gives its length, 9;
  // without it the string would stop after six characters and test an unterminated string instead.
  const Case cases[] = {
      {"{\"Command\":\"Debug\"}", true},
      {" \r\n\t{ \"a\" : [1, -2.5e+3, 0, true, false, null, {\"b\":\"\\u00e9\\n\\/\"}] } \n", true},
      {"{}", true},
      {"{\"s\":\"caf\xC3\xA9\"}", true},
      {"{\"n\":-0.5E-2}", true},
      {"", false},
      {"   ", false},
      {"[]", false},
      {"\"text\"", false},
      {"{\"Command\":\"Debug\"", false},
      {"{\"Command\":\"Debug\"}}", false},
      {"{\"Command\":\"Debug\"} {}", false},
      {"{Command:\"Debug\"}", false},
      {"{'Command':'Debug'}", false},
      {"{\"a\":1,}", false},
      {"{\"a\":[1,]}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":.5}", false},
      {"{\"a\":+1}", false},
      {"{\"a\":1e}", false},
      {"{\"a\":-}", false},
      {"{\"a\":tru}", false},
      {"{\"a\":nul}", false},
      {"{\"a\":\"\\x41\"}", false},
      {"{\"a\":\"\\u12G4\"}", false},
      {"{\"a\":\"\\u12\"}", false},
      {std::string("{\"a\":\"x\ty\"}"), false},
      {std::string("{\"a\":\"\0\"}", 9), false},
      {"{\"a\":\"unterminated}", false},
      {"{\"a\":\"\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsJsonObject(c.text), c.ok) << c.text;

  // Nesting is bounded: deep enough for any real message, never deep enough to exhaust the stack.
  auto nested = [](int depth) {
    std::string t = "{\"a\":";
    // Starts at 1 because the outer object is a level itself: depth 3 gives {"a":[[1]]}.
    for (int i = 1; i < depth; ++i) t += "[";
    t += "1";
    for (int i = 1; i < depth; ++i) t += "]";
    return t + "}";
  };
  // The limit is inclusive: kJsonMaxDepth levels pass and one more fails, although the text is
  // otherwise well formed.
  EXPECT_TRUE(IsJsonObject(nested(kJsonMaxDepth)));
  EXPECT_FALSE(IsJsonObject(nested(kJsonMaxDepth + 1)));
  // A million opening brackets must give a plain false, not one recursion for each character.
  EXPECT_FALSE(IsJsonObject(std::string(1000000, '[')));
  EXPECT_FALSE(IsJsonObject("{\"a\":" + std::string(1000000, '{')));
}

}  // namespace
