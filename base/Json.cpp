/*
 * Writes packets as JSON text and reads JSON back with small hand-made scanners. Writing goes from
 * Name=Value lines through JsonObject, which only splits at the first "=", so quoting has to
 * happen earlier, when AddText stores the value. Reading comes in two tempers: ParseJsonObject and
 * ParseJsonArray are state machines that skip what they do not expect and return what they
 * completed, while ParseJsonStringArray and JsonChecker refuse the whole text at the first
 * mistake. The three parsers share ReadStringChar for string contents; JsonChecker has its own
 * string reader because it produces no value.
 */
#include "base/Json.h"

#include <cctype>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

namespace {

// The four hexadecimal digits at text[i..i+3] as a UTF-16 unit, or -1.
int Hex4(std::string_view text, size_t i) {
  // This test covers all four reads below, so an escape cut off by the end of the text gives -1
  // rather than a read past the view.
  if (i + 4 > text.size()) return -1;
  int v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    int d = HexDigitValue(text[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Decodes the escape whose letter is at text[i] (the backslash before it already consumed),
// appends the result and returns the index after the escape.
size_t DecodeEscape(std::string_view text, size_t i, std::string& out) {
  char c = text[i];
  switch (c) {
    case 'b': out.push_back('\b'); return i + 1;
    case 'f': out.push_back('\f'); return i + 1;
    case 'n': out.push_back('\n'); return i + 1;
    case 'r': out.push_back('\r'); return i + 1;
    case 't': out.push_back('\t'); return i + 1;
    case 'u': {
      int unit = Hex4(text, i + 1);
      if (unit < 0) break;  // not a Unicode escape: the letter itself
      size_t next = i + 5;
      char32_t cp = static_cast<char32_t>(unit);
      // A character above U+FFFF comes as two units, the high one first, each carrying 10 bits.
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high unit without a low one
      // after it becomes the replacement character, and next stays put so that whatever follows is
      // decoded on its own.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        int low = (next + 1 < text.size() && text[next] == '\\' && text[next + 1] == 'u') ? Hex4(text, next + 2) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
          // Six more characters: the backslash, the "u" and four digits of the low unit.
          next += 6;
        } else {
          cp = kReplacementChar;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        cp = kReplacementChar;
      }
      AppendUtf8(out, cp);
      return next;
    }
    default:
      break;
  }
  out.push_back(c);  // any other escaped character stands for itself
  return i + 1;
}

enum class StringStep { More, Closed, Truncated };

// Reads one character (or escape) of a string value into out, advancing i: Closed after the
// closing double quote, Truncated when the text ends inside an escape.
StringStep ReadStringChar(std::string_view text, size_t& i, std::string& out) {
  char c = text[i];
  if (c == '\\') {
    if (i + 1 >= text.size()) return StringStep::Truncated;
    i = DecodeEscape(text, i + 1, out);
    return StringStep::More;
  }
  ++i;
  if (c == '"') return StringStep::Closed;
  out.push_back(c);
  return StringStep::More;
}

enum class ObjState { BeforeObject, BeforeName, InName, AfterName, BeforeValue, InString, AfterValue, InNested };
enum class ArrState { BeforeArray, BeforeItem, InString, AfterItem };

}  // namespace

void TPacket::Add(std::string_view name, std::string_view jsonValue) {
  std::string line;
  line.reserve(name.size() + 1 + jsonValue.size());
  line.append(name).push_back('=');
  line.append(jsonValue);
  push_back(std::move(line));
}

void TPacket::AddText(std::string_view name, std::string_view text) {
  std::string line;
  // The 3 extra are "=" and the two quotes; escapes can still make the line grow beyond this.
  line.reserve(name.size() + 3 + text.size());
  line.append(name).push_back('=');
  AppendJsonQuoted(line, text);
  push_back(std::move(line));
}

void TPacket::AddInt(std::string_view name, int64_t value) { Add(name, std::to_string(value)); }

void TPacket::AddBool(std::string_view name, bool value) { Add(name, JsonBool(value)); }

// A linear scan that splits each line afresh, so no index has to be kept in step when callers
// change the vector directly.
int TPacket::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < size(); ++i)
    if (SameText(LineName((*this)[i]), name)) return static_cast<int>(i);
  return -1;
}

// An absent name and a present one with an empty value both give an empty string; HasName tells
// them apart.
std::string TPacket::Value(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : std::string(LineValue((*this)[static_cast<size_t>(i)]));
}

void TPacket::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (i < 0) {
    Add(name, value);
    return;
  }
  std::string& line = (*this)[static_cast<size_t>(i)];
  // Cutting back to the name keeps its stored spelling, even when the caller's differs in case,
  // and keeps the line's place in the order. A line that had no "=" gains one here.
  line.resize(LineName(line).size());
  line.push_back('=');
  line.append(value);
}

std::string TPacket::Json() const { return JsonObject(*this); }

void TPacket::AddLines(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    // CR LF needs no case of its own: the search stops at the CR, the next round starts on the LF
    // and finds an empty line, which is dropped here.
    if (end > start) emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

TPacket TPacket::FromLines(std::string_view text) {
  TPacket packet;
  packet.AddLines(text);
  return packet;
}

std::string_view LineName(std::string_view line) {
  size_t p = line.find('=');
  return p == std::string_view::npos ? line : line.substr(0, p);
}

std::string_view LineValue(std::string_view line) {
  // Only the first "=" separates, so a value may itself contain the sign: "a=b=c" has the value
  // "b=c".
  size_t p = line.find('=');
  return p == std::string_view::npos ? std::string_view() : line.substr(p + 1);
}

void AppendJsonQuoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t start = i;
      // Utf8Next moves i past the sequence, so start to i is exactly the source bytes, and they
      // can be copied without encoding cp again.
      char32_t cp = Utf8Next(text, i);
      // These two separators are legal in JSON strings but ended a line in JavaScript source
      // before ES2019, which broke string literals holding them.
      if (cp == 0x2028) out += "\\u2028";
      else if (cp == 0x2029) out += "\\u2029";
      else if (cp == kReplacementChar) AppendUtf8(out, cp);  // also covers malformed input
      else out.append(text.substr(start, i - start));
      continue;
    }
    ++i;
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      // JSON allows the slash to be escaped; doing so keeps "</script>" from appearing literally
      // when the text lands inside an HTML script element.
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          // A raw control character makes a browser reject the whole packet.
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  AppendJsonQuoted(out, text);
  return out;
}

std::string JsonArray(const std::vector<std::string>& items, bool quote) {
  size_t total = 2;
  // Two quotes and a comma for each item; the 2 above is for the brackets.
  for (const auto& s : items) total += s.size() + 3;
  std::string out;
  out.reserve(total);
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    if (quote) AppendJsonQuoted(out, items[i]);
    else out.append(items[i]);
  }
  out.push_back(']');
  return out;
}

std::string JsonObject(const std::vector<std::string>& lines) {
  size_t total = 2;
  // Quotes, colon and comma make 4 for each line. The "=" is counted in the line but not written,
  // so the estimate covers the output.
  for (const auto& s : lines) total += s.size() + 4;
  std::string out;
  out.reserve(total);
  out.push_back('{');
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back(',');
    std::string_view line = lines[i];
    size_t p = line.find('=');
    out.push_back('"');
    if (p == std::string_view::npos) {
      out.append(line);
      out += "\":";
    } else {
      out.append(line.substr(0, p));
      out += "\":";
      out.append(line.substr(p + 1));
    }
  }
  out.push_back('}');
  return out;
}

// The \x escapes are valid in script strings but not in JSON, so the result must not go into a
// packet. Other bytes are copied as they are, without checking that they form valid UTF-8.
std::string JsEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    switch (c) {
      case '<': out += "\\x3C"; ++i; continue;
      case '>': out += "\\x3E"; ++i; continue;
      case '&': out += "\\x26"; ++i; continue;
      case '"': out += "\\x22"; ++i; continue;
      case '\'': out += "\\x27"; ++i; continue;
      case '\\': out += "\\x5C"; ++i; continue;
      case '\r': out += "\\x0D"; ++i; continue;
      case '\n': out += "\\x0A"; ++i; continue;
      default: break;
    }
    // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9; the length test comes first so that
    // the two bytes after E2 can be read.
    if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 3;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// Walks the text once with one state per position in a member. For {"a":12}, BeforeValue stores
// "1", AfterValue appends "2", and the closing brace makes addMember store "a=12". A member is
// stored only once its end has been seen, so one cut off by the end of the text is left out.
TPacket ParseJsonObject(std::string_view text, bool quoteStrings) {
  TPacket list;
  ObjState state = ObjState::BeforeObject;
  std::string name, value;
  bool quoted = false, escape = false, inString = false;
  int depth = 0;
  char open = 0, close = 0;
  auto addMember = [&] {
    std::string line;
    line.reserve(name.size() + value.size() + 3);
    line.append(name).push_back('=');
    if (quoted && quoteStrings) {
      // The value goes between the quotes already unescaped, so this line is not JSON again if the
      // string held a quote or a backslash.
      line.push_back('"');
      line.append(value);
      line.push_back('"');
    } else {
      line.append(value);
    }
    list.push_back(std::move(line));
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    switch (state) {
      case ObjState::BeforeObject:
        if (c == '{') state = ObjState::BeforeName;
        ++i;
        break;
      case ObjState::BeforeName:
        if (c == '"') {
          name.clear();
          state = ObjState::InName;
        }
        ++i;
        break;
      case ObjState::InName:
        if (c == '"') state = ObjState::AfterName;
        else name.push_back(c);
        ++i;
        break;
      case ObjState::AfterName:
        if (c == ':') state = ObjState::BeforeValue;
        ++i;
        break;
      case ObjState::BeforeValue:
        ++i;
        if (c == ' ') break;
        value.clear();
        escape = inString = false;
        if (c == '"') {
          quoted = true;
          state = ObjState::InString;
        } else if (c == '[' || c == '{') {
          quoted = false;
          open = c;
          close = c == '[' ? ']' : '}';
          depth = 1;
          value.push_back(c);
          state = ObjState::InNested;
        } else {
          quoted = false;
          value.push_back(c);
          state = ObjState::AfterValue;
        }
        break;
      case ObjState::InString: {
        // ReadStringChar advances i itself, unlike the other states, which step over c here.
        StringStep step = ReadStringChar(text, i, value);
        if (step == StringStep::Truncated) return list;  // the string never ends
        if (step == StringStep::Closed) state = ObjState::AfterValue;
        break;
      }
      case ObjState::AfterValue:
        ++i;
        if (c == ',' || c == '}') {
          addMember();
          if (c == '}') return list;
          state = ObjState::BeforeName;
        } else if (!quoted) {
          value.push_back(c);
        }
        break;
      // Copies the nested value raw, escapes included, so that it can be parsed again later. Only
      // brackets of the opening kind are counted, which is enough for balanced text, and those
      // inside strings do not count: in [{"a":"]"}] the first "]" is skipped and the second brings
      // depth to 0.
      case ObjState::InNested:
        ++i;
        value.push_back(c);
        if (escape) {
          escape = false;
        } else if (c == '\\') {
          escape = true;
        } else if (c == '"') {
          inString = !inString;
        } else if (!inString) {
          if (c == open) {
            ++depth;
          } else if (c == close && --depth == 0) {
            // The value is complete at its own bracket, so the member is stored without waiting
            // for a comma; BeforeName then passes over that comma.
            addMember();
            state = ObjState::BeforeName;
          }
        }
        break;
    }
  }
  return list;
}

std::vector<std::string> ParseJsonArray(std::string_view text) {
  std::vector<std::string> items;
  ArrState state = ArrState::BeforeArray;
  std::string item;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    switch (state) {
      case ArrState::BeforeArray:
        if (c == '[') state = ArrState::BeforeItem;
        ++i;
        break;
      case ArrState::BeforeItem:
        ++i;
        if (c == ' ') break;
        item.clear();
        if (c == '"') {
          quoted = true;
          state = ArrState::InString;
        } else {
          quoted = false;
          item.push_back(c);
          state = ArrState::AfterItem;
        }
        break;
      case ArrState::InString: {
        StringStep step = ReadStringChar(text, i, item);
        if (step == StringStep::Truncated) return items;
        if (step == StringStep::Closed) state = ArrState::AfterItem;
        break;
      }
      case ArrState::AfterItem:
        ++i;
        if (c == ',' || c == ']') {
          // Items are stored at their comma or closing bracket, so an item the text breaks off in
          // is dropped.
          items.push_back(item);
          if (c == ']') return items;
          state = ArrState::BeforeItem;
        } else if (!quoted) {
          item.push_back(c);
        }
        break;
    }
  }
  return items;
}

// An empty array gives an empty vector, which is not the same answer as nullopt. Blanks are
// skipped only in front of the marks that take looks for; inside a string they belong to the item.
std::optional<std::vector<std::string>> ParseJsonStringArray(std::string_view text) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  auto take = [&](char c) {
    blanks();
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  std::vector<std::string> items;
  if (!take('[')) return std::nullopt;
  if (!take(']')) {
    do {
      // After a comma another string has to follow, so ["a",] is refused.
      if (!take('"')) return std::nullopt;
      std::string item;
      for (;;) {
        if (i >= text.size()) return std::nullopt;
        const StringStep step = ReadStringChar(text, i, item);
        if (step == StringStep::Truncated) return std::nullopt;
        if (step == StringStep::Closed) break;
      }
      items.push_back(std::move(item));
    } while (take(','));
    if (!take(']')) return std::nullopt;
  }
  blanks();
  if (i != text.size()) return std::nullopt;
  return items;
}

namespace {

// A strict reader that only answers whether the text is well-formed.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : t_(text) {}

  bool WholeObject() {
    Blanks();
    if (!Object(1)) return false;
    Blanks();
    return i_ == t_.size();
  }

 private:
  bool More() const { return i_ < t_.size(); }
  char Peek() const { return t_[i_]; }
  void Blanks() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++i_;
  }
  bool Take(char c) {
    if (!More() || Peek() != c) return false;
    ++i_;
    return true;
  }
  bool Digits() {
    size_t start = i_;
    while (More() && Peek() >= '0' && Peek() <= '9') ++i_;
    return i_ > start;
  }
  bool Literal(std::string_view word) {
    // substr shortens itself at the end of the text, so a cut-off word compares unequal instead of
    // being read past the end.
    if (t_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  bool String() {
    if (!Take('"')) return false;
    while (More()) {
      unsigned char c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      // c is unsigned, so the bytes of UTF-8 sequences, 0x80 and up, are not mistaken for control
      // characters.
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (!More()) return false;
      char e = t_[i_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++i_)
          if (!More() || !std::isxdigit(static_cast<unsigned char>(Peek()))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool Number() {
    Take('-');
    // A leading zero stands alone: for "01" only the 0 is read, and the caller then fails on the 1
    // where it wants a comma or a bracket.
    if (Take('0')) {
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (More() && (Peek() == 'e' || Peek() == 'E')) {
      ++i_;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }
  // Takes the depth of the container around the value. In {"a":[1]} the object is at 1, the array
  // at 2, and the number adds no level.
  bool Value(int depth) {
    Blanks();
    if (!More()) return false;
    switch (Peek()) {
      case '{': return Object(depth + 1);
      case '[': return Array(depth + 1);
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }
  bool Object(int depth) {
    // The limit also bounds the recursion, so deeply nested input is refused before it can use up
    // the stack.
    if (depth > kJsonMaxDepth || !Take('{')) return false;
    Blanks();
    if (Take('}')) return true;
    for (;;) {
      Blanks();
      if (!String()) return false;
      Blanks();
      if (!Take(':') || !Value(depth)) return false;
      Blanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }
  bool Array(int depth) {
    if (depth > kJsonMaxDepth || !Take('[')) return false;
    Blanks();
    if (Take(']')) return true;
    for (;;) {
      if (!Value(depth)) return false;
      Blanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

bool IsJsonObject(std::string_view text) { return JsonChecker(text).WholeObject(); }
