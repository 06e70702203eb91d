/*
 * Writes JSON strings and reads one flat JSON object into a list of name and value pairs. The
 * reader is a state machine that passes over the text once, gathers the current name and value,
 * and stores them when a comma or the closing brace ends the value. It reports no errors:
 * characters that do not fit the current state are mostly skipped.
 */
#include "manager/ManagerJson.h"

namespace hallkeeper {

std::string JsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      // JSON allows the slash to be escaped but does not require it; the reader's default case
      // turns it back.
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

NameValues ParseJsonObject(std::string_view text, bool keepQuotes) {
  enum class State { BeforeObject, BeforeName, InName, BeforeValue, ValueStart, InString, AfterValue, InBare, InRaw };
  NameValues pairs;
  State state = State::BeforeObject;
  std::string name, value;
  bool stringValue = false;
  char rawClose = 0;
  bool rawInString = false;
  // Both buffers are reused, so they must be emptied after each pair or the next one would be
  // appended to them.
  auto add = [&] {
    // The quotes let a caller tell the string "1" from the number 1. The value between them is the
    // unescaped text.
    if (stringValue && keepQuotes)
      pairs.emplace_back(name, "\"" + value + "\"");
    else
      pairs.emplace_back(name, value);
    name.clear();
    value.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (state) {
      case State::BeforeObject:
        if (c == '{') state = State::BeforeName;
        break;
      case State::BeforeName:
        if (c == '"') state = State::InName;
        break;
      case State::InName:
        if (c == '"')
          state = State::BeforeValue;
        else
          name += c;
        break;
      case State::BeforeValue:
        if (c == ':') state = State::ValueStart;
        break;
      case State::ValueStart:
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        stringValue = false;
        if (c == '"') {
          stringValue = true;
          state = State::InString;
        } else if (c == '[' || c == '{') {
          value += c;
          rawClose = c == '[' ? ']' : '}';
          rawInString = false;
          state = State::InRaw;
        } else {
          // The loop's increment then brings the same character to InBare, so a comma or brace
          // right here ends an empty value. The index cannot wrap, as an opening brace, a name and
          // a colon came before.
          --i;  // the character begins the bare value
          state = State::InBare;
        }
        break;
      case State::InString:
        if (c == '\\' && i + 1 < text.size()) {
          char e = text[++i];
          switch (e) {
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            // Covers the quote, the backslash and the slash, which stand for themselves.
            default: value += e;
          }
        } else if (c == '"') {
          state = State::AfterValue;
        } else {
          value += c;
        }
        break;
      case State::InRaw:
        value += c;
        // Copies the escaped character along with its backslash, so that \" inside a nested string
        // does not flip the in-string flag.
        if (c == '\\' && i + 1 < text.size()) {
          value += text[++i];
        } else if (c == '"') {
          rawInString = !rawInString;
        } else if (c == rawClose && !rawInString) {
          state = State::AfterValue;
        }
        break;
      case State::AfterValue:
      case State::InBare:
        // Only here is a pair stored, so a text that breaks off within a value loses that last
        // pair.
        if (c == ',' || c == '}') {
          add();
          if (c == '}') return pairs;
          state = State::BeforeName;
        } else if (state == State::InBare) {
          value += c;
        }
        break;
    }
  }
  return pairs;
}

// A missing name and a present but empty value look the same to the caller.
std::string ValueOf(const NameValues& pairs, std::string_view name) {
  for (const auto& [n, v] : pairs)
    if (n == name) return v;
  return {};
}

}  // namespace hallkeeper
