/*
 * Converts between text and numbers, flags or parts, keeping no state between calls, so they need
 * no order. Trimming comes first in the number parser and the item count, and the narrower integer
 * reader is a range check on top of the 64-bit one. Number and yes/no readers answer unusable
 * input with the caller's default. Only the stream reader touches something outside its arguments'
 * text: it moves the read position and then puts it back.
 */
#include "base/TextHelpers.h"

#include <iterator>
#include <limits>

#include "base/UnicodeText.h"

namespace {

// Without the cast, where char is signed, bytes from 0x80 up (parts of UTF-8 letters) would be
// negative and get trimmed as controls.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsTrimmed(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

int64_t TextToInt64(std::string_view text, int64_t def) {
  text = TrimView(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Empty text, a lone sign, and a bare "$" or "0x" all end here.
  if (i >= text.size()) return def;
  // Accumulate the magnitude; the negative range is one larger.
  const uint64_t limit = negative ? uint64_t(1) << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigitValue(text[i]);
    // The base check also turns away hexadecimal letters in a decimal number, such as "1F".
    if (d < 0 || static_cast<unsigned>(d) >= base) return def;
    // Tested before multiplying, so v never wraps. For a positive decimal at v =
    // 922337203685477580, a next digit 7 still fits, while 8 lowers the quotient to
    // 922337203685477579 and gives def.
    if (v > (limit - static_cast<unsigned>(d)) / base) return def;
    v = v * base + static_cast<unsigned>(d);
  }
  // The magnitude 2^63 has no positive int64_t, so it cannot be cast and negated like the others.
  if (negative) return v == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

int TextToInt(std::string_view text, int def) {
  // An unreadable text comes back as def, which is an int and so passes the range check.
  int64_t v = TextToInt64(text, def);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
  return static_cast<int>(v);
}

std::string IntText(int64_t v) { return std::to_string(v); }

std::string LineBreaksToDashes(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  return out;
}

bool YesNoToBool(std::string_view text, bool def) {
  if (SameText(text, "yes")) return true;
  if (SameText(text, "no")) return false;
  return def;
}

std::string TextBeforeColon(std::string_view text) {
  size_t p = text.find(':');
  return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

bool SplitAtHyphen(std::string_view text, std::string& left, std::string& right) {
  size_t p = text.find('-');
  if (p == std::string_view::npos) {
    left.clear();
    right.clear();
    return false;
  }
  left = std::string(text.substr(0, p));
  // Later hyphens stay in the right part: "a-b-c" gives "a" and "b-c".
  right = Utf8Left(text.substr(p + 1), 64);
  return true;
}

std::string StripBrackets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '[' && c != ']' && c != ' ') out.push_back(c);
  return out;
}

std::string Hex8Text(uint32_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits(8, '0');
  // Fills from the last digit, four low bits at a time: 0x1F puts F at index 7 and 1 at index 6,
  // then zeros.
  for (int i = 7; i >= 0; --i, value >>= 4) digits[static_cast<size_t>(i)] = kHex[value & 0xF];
  return digits;
}

std::string HexCodeText(int32_t value) {
  std::string digits = Hex8Text(static_cast<uint32_t>(value));
  return value < 0 ? "(" + digits + ")" : digits;
}

std::string HexText(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // A negative char would shift to a negative index into the table.
    auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

bool IsTokenText(std::string_view text, bool allowMinus) {
  if (text.empty()) return true;
  if (allowMinus && text[0] == '-') text.remove_prefix(1);
  // A lone "-" fails, although the empty text passed above.
  if (text.empty()) return false;
  size_t pos = 0, count = 0;
  while (pos < text.size()) {
    // Counts code points, not bytes, and stops at the sixteenth.
    if (++count > 15) return false;
    // A malformed byte decodes to U+FFFD, which is neither letter nor digit.
    if (!IsUnicodeLetterOrDigit(Utf8Next(text, pos))) return false;
  }
  return true;
}

int CommaItemCount(std::string_view text) {
  // Empty items between commas still count: "a,,b" gives 3, but blanks alone give 0.
  if (Trim(text).empty()) return 0;
  int n = 1;
  for (char c : text)
    if (c == ',') ++n;
  return n;
}

std::string ReplaceFirst(std::string_view text, std::string_view what, std::string_view with) {
  // An empty what would be found at 0 and put with in front of the text.
  size_t p = what.empty() ? std::string_view::npos : text.find(what);
  if (p == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + with.size());
  out.append(text.substr(0, p)).append(with).append(text.substr(p + what.size()));
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  // An empty what would match without moving from forward, and the loop would never end.
  if (what.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  // The search goes on in the source text, so inserted text is not searched again: "a" to "aa"
  // turns "aba" into "aabaa".
  for (size_t p; (p = text.find(what, from)) != std::string_view::npos; from = p + what.size()) {
    out.append(text.substr(from, p - from));
    out.append(with);
  }
  out.append(text.substr(from));
  return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t from = 0;
  for (;;) {
    size_t p = text.find(separator, from);
    if (p == std::string_view::npos) {
      out.emplace_back(text.substr(from));
      return out;
    }
    // Neighbouring separators give an empty item, and so does one at either end.
    out.emplace_back(text.substr(from, p - from));
    from = p + separator.size();
  }
}

std::string StreamText(std::istream& stream) {
  std::istream::pos_type where = stream.tellg();
  // A fail flag left by an earlier read would make seekg do nothing, and the copy would start
  // wherever the stream stood.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::string out((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  stream.clear();
  // With -1 the position was unknown, so there is nothing to go back to.
  if (where != std::istream::pos_type(-1)) stream.seekg(where);
  return out;
}
