#pragma once
// Packets and JSON, written and read by hand (never through a document tree).
//
// A packet is an ordered list of Name=Value lines whose values are already JSON text; writing
// it joins the lines into one flat JSON object in line order. Reading a JSON object gives the
// lines back with string values unescaped and nested arrays and objects as their raw text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ordered Name=Value lines. Names are plain identifiers (the writer never escapes them); a
// lookup by name ignores letter case and takes the first line of that name.
class TPacket : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;

  // Appends name + "=" + value; the value must already be JSON text.
  void Add(std::string_view name, std::string_view jsonValue);
  void AddText(std::string_view name, std::string_view text);  // a JSON string
  void AddInt(std::string_view name, int64_t value);
  void AddBool(std::string_view name, bool value);

  // Index of the first line whose name equals `name` without regard to case; -1 when none.
  int IndexOfName(std::string_view name) const;
  bool HasName(std::string_view name) const { return IndexOfName(name) >= 0; }
  // The value of the first line of that name; empty when none.
  std::string Value(std::string_view name) const;
  // Replaces the value of the first line of that name, or appends the line.
  void SetValue(std::string_view name, std::string_view value);

  // The joined JSON object (JsonObject of the lines).
  std::string Json() const;

  // Appends the Name=Value lines of a text (lines ended by CR LF, CR or LF; empty lines skipped),
  // as the games hand their prepared packets and rows over.
  void AddLines(std::string_view text);
  static TPacket FromLines(std::string_view text);
};

// The name of a Name=Value line (before the first "="; the whole line without one) and its
// value (after the first "="; empty without one).
std::string_view LineName(std::string_view line);
std::string_view LineValue(std::string_view line);

// The text as a JSON string: \b \t \n \f \r, \", \/ (every slash), \\, \u2028 and \u2029 are
// escaped, every other control character as \u00XX; malformed UTF-8 is written as U+FFFD;
// every other character raw.
std::string JsonQuote(std::string_view text);
void AppendJsonQuoted(std::string& out, std::string_view text);
// "[" + the items joined by commas + "]", each through JsonQuote when quote, raw otherwise.
std::string JsonArray(const std::vector<std::string>& items, bool quote);
inline std::string JsonBool(bool value) { return value ? "true" : "false"; }
// "{" + "\"name\":value" for each line, joined by commas + "}"; names are not escaped and
// values not checked.
std::string JsonObject(const std::vector<std::string>& lines);
// For values embedded in script text: < > & " ' \ CR LF U+2028 U+2029 as \x.. or \u.... escapes.
std::string JsEscape(std::string_view text);

// True when the whole text is one JSON object as RFC 8259 writes it (blanks around it allowed):
// quoted names, valid escapes, no raw control characters in strings, numbers, literals, nested
// arrays and objects up to kJsonMaxDepth levels. The bytes are not checked as UTF-8 here.
inline constexpr int kJsonMaxDepth = 512;
bool IsJsonObject(std::string_view text);

// The members of the first JSON object in the text, in order. String values are unescaped
// (bare, or between double quotes when quoteStrings); numbers, true, false and null are their
// raw token text; arrays and objects their raw text. Never throws: malformed text gives what
// was completed before the end.
TPacket ParseJsonObject(std::string_view text, bool quoteStrings = false);
// The items of the first JSON array in the text: unescaped strings, or the raw text of unquoted
// items (up to the next comma or closing bracket, nested brackets not recognised).
std::vector<std::string> ParseJsonArray(std::string_view text);
// The items of a text that is one JSON array of strings and nothing else (blanks around and between
// them allowed), unescaped; nullopt for any other text (an item that is no string, a bare string,
// no array at all).
std::optional<std::vector<std::string>> ParseJsonStringArray(std::string_view text);
