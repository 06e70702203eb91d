/*
 * Text helpers working on byte strings: trimming, searching, replacing, number formatting,
 * delimited lists, path parts and texts for errors, sizes and times. Variants that ignore case
 * lower both sides through LowerInPlace, which keeps the byte count, so a position found in a
 * lowered copy is valid in the original. FindText and FindTextCI count positions from 1 and return
 * 0 for no match, and ItemOfList counts items from 1 too. FormatInt and FormatHex build their
 * digits first and leave most padding to PadToLength, where a negative length pads behind the
 * text. The functions share no changing state.
 */
#include "crashreport/TextTools.h"

#include <locale.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

// Control characters count as blank too. The unsigned cast matters: where char is signed, UTF-8
// bytes from 0x80 up would be negative and be trimmed away.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// Lower-cases in place, keeping every length (see the header).
void LowerInPlace(std::string& s) {
  // Folds ASCII and a set of two-byte UTF-8 letters; other text stays as it is. "À" (C3 80)
  // becomes "à" (C3 A0) by adding 0x20 to its second byte. A lead byte at the very end has no
  // partner and is left alone.
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    } else if (i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xC3 && n >= 0x80 && n <= 0x9E && n != 0x97) {  // À..Þ but ×
        s[i + 1] = static_cast<char>(n + 0x20);
        ++i;
      } else if (c == 0xC5 && (n == 0xA0 || n == 0x92 || n == 0xBD)) {  // Š Œ Ž
        s[i + 1] = static_cast<char>(n + 1);
        ++i;
      } else if (c == 0xC5 && n == 0xB8) {  // Ÿ -> ÿ
        // The one pair here whose lead byte changes as well; it is still two bytes for two, so the
        // length holds.
        s[i] = static_cast<char>(0xC3);
        s[i + 1] = static_cast<char>(0xBF);
        ++i;
      } else if (c >= 0xC0) {
        ++i;  // the continuation byte of another letter
      }
    }
  }
}

// Searches forward when from <= to, otherwise backward; both bounds limit where a match starts,
// not where it ends. The size test must come before last is computed, since the unsigned
// subtraction would wrap for a search longer than the text.
int FindIn(const std::string& search, const std::string& text, int from, int to) {
  if (from == 0 || to == 0 || search.empty() || text.empty() || search.size() > text.size()) return 0;
  const int last = static_cast<int>(text.size() - search.size()) + 1;  // the last position a match can start
  auto at = [&](int p) { return text.compare(static_cast<size_t>(p - 1), search.size(), search) == 0; };
  if (from <= to) {
    for (int p = from; p <= to && p <= last; ++p) {
      if (at(p)) return p;
    }
  } else {
    // A start beyond the last possible position is pulled back. Searching "ab" in "xabab" from 5
    // to 1 begins at 4 and matches there.
    for (int p = from < last ? from : last; p >= to && p >= 1; --p) {
      if (at(p)) return p;
    }
  }
  return 0;
}

// Items are compared exactly and untrimmed, so "a; b" does not contain "b". An empty item is never
// found, even in "a;;b".
bool IsListItemIn(const std::string& list, const std::string& item, char delimiter) {
  if (item.empty()) return false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(delimiter, start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, item) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Bytes from 0x80 up pass, so UTF-8 letters are accepted without being decoded.
bool IsIdentifierStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

}  // namespace

std::string TrimBlanks(const std::string& text) {
  std::string out = text;
  TrimBlanksInPlace(out);
  return out;
}

void TrimBlanksInPlace(std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlankByte(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsBlankByte(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

bool DeleteChar(std::string& text, char c) {
  const size_t before = text.size();
  std::erase(text, c);
  return text.size() != before;
}

bool DeleteText(std::string& text, const std::string& search) { return ReplaceText(text, search, "", false); }

// Moves finished text to out and keeps searching rest. Returns whether something matched; without
// a match, text is untouched.
bool ReplaceText(std::string& text, const std::string& search, const std::string& replacement, bool ignoreCase,
                 bool repeat) {
  if (search.empty() || text.empty()) return false;
  const std::string needle = ignoreCase ? LowCaseText(search) : search;
  std::string out;
  std::string rest = text;
  bool found = false;
  // A shorter replacement searched again from its own start lets runs collapse. A longer one, or
  // one of the same length, is searched after its end: searched again within itself it could
  // match for ever ("x" by "xx").
  const bool again = repeat && replacement.size() < search.size();
  for (;;) {
    const std::string hay = ignoreCase ? LowCaseText(rest) : rest;
    const size_t p = hay.find(needle);
    if (p == std::string::npos) break;
    found = true;
    out.append(rest, 0, p);
    if (again) {
      // The replacement goes back into the searched part, so replacing two spaces by one turns
      // four spaces into one. Each pass makes rest shorter, which ends the loop. Text already in
      // out is not searched again: deleting "ab" from "aabb" this way leaves "ab".
      rest = replacement + rest.substr(p + search.size());
    } else {
      out += replacement;
      rest = rest.substr(p + search.size());
    }
  }
  if (found) text = out + rest;
  return found;
}

std::string LowCaseText(const std::string& text) {
  std::string out = text;
  LowerInPlace(out);
  return out;
}

bool TextEqualsCI(const std::string& a, const std::string& b) { return a.size() == b.size() && LowCaseText(a) == LowCaseText(b); }

int FindText(const std::string& search, const std::string& text, int from, int to) { return FindIn(search, text, from, to); }

int FindTextCI(const std::string& search, const std::string& text, int from, int to) {
  return FindIn(LowCaseText(search), LowCaseText(text), from, to);
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size(); }

bool StartsWithCI(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && TextEqualsCI(text.substr(0, prefix.size()), prefix);
}

// A positive minLength fills in front, a negative one behind; text already long enough is returned
// unchanged. Lengths are in bytes. "-5" to length 4 gives "-005" with '0' but "  -5" with a space.
std::string PadToLength(std::string text, int minLength, char fill) {
  const int want = minLength < 0 ? -minLength : minLength;
  const int count = want - static_cast<int>(text.size());
  if (count <= 0) return text;
  const auto n = static_cast<size_t>(count);
  if (minLength < 0) return text.append(n, fill);
  const size_t at = (fill >= '0' && fill <= '9' && !text.empty() && text[0] == '-') ? 1 : 0;  // the minus stays first
  return text.insert(at, n, fill);
}

std::string FormatInt(int64_t value, int minLength, char fill) {
  // Built by hand: the magnitude of the lowest value does not fit the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char buf[24];
  int i = sizeof buf;
  // Digits are written from the end of the buffer backwards; running at least once makes zero come
  // out as "0".
  do {
    buf[--i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buf[--i] = '-';
  return PadToLength(std::string(buf + i, sizeof buf - static_cast<size_t>(i)), minLength, fill);
}

// minLength counts the digits without the "$", hence the added 1. For 255 and length 4, fill '0'
// gives "$00ff", a space gives "  $ff", and length -4 with a space gives "$ff  ".
std::string FormatHex(uint64_t value, int minLength, char fill) {
  static const char kDigits[] = "0123456789abcdef";
  char buf[20];
  int i = sizeof buf;
  do {
    buf[--i] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  buf[--i] = '$';
  std::string text(buf + i, sizeof buf - static_cast<size_t>(i));
  const bool hexFill = (fill >= '0' && fill <= '9') || (fill >= 'a' && fill <= 'f') || (fill >= 'A' && fill <= 'F');
  if (minLength < 0) return PadToLength(std::move(text), minLength - 1, fill);
  if (!hexFill) return PadToLength(std::move(text), minLength + 1, fill);
  const int count = minLength + 1 - static_cast<int>(text.size());
  if (count > 0) text.insert(1, static_cast<size_t>(count), fill);  // behind the "$"
  return text;
}

// Accumulates unsigned, so a value too large wraps instead of being undefined, and the lowest
// negative value can be read. A character that is no digit adds zero, so the "$" in front of "$ff"
// has no effect in hex mode and the result is 255.
int64_t ParseInt(bool hex, const std::string& text) {
  uint64_t value = 0;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    value = value * (hex ? 16 : 10) + digit;
  }
  return static_cast<int64_t>(negative ? 0 - value : value);
}

// Empty items count: "a;;b" has three and "a;" has two, while an empty text has none.
int CountItems(const std::string& text, char delimiter) {
  if (text.empty()) return 0;
  return static_cast<int>(std::count(text.begin(), text.end(), delimiter)) + 1;
}

// An empty result means either an empty item or an index out of range; CountItems tells them
// apart.
std::string ItemOfList(const std::string& text, int index, char delimiter) {
  if (text.empty() || index < 1) return {};
  size_t start = 0;
  for (int i = 1; i < index; ++i) {
    const size_t next = text.find(delimiter, start);
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  const size_t end = text.find(delimiter, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsListItem(const std::string& list, const std::string& item, char delimiter) { return IsListItemIn(list, item, delimiter); }

bool IsListItemCI(const std::string& list, const std::string& item, char delimiter) {
  return IsListItemIn(LowCaseText(list), LowCaseText(item), delimiter);
}

// Trims each item and drops those left empty, so " a ;; b;" becomes "a;b".
void TidyDelimitedList(std::string& text, char delimiter) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(delimiter, start);
    const std::string item = TrimBlanks(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!item.empty()) {
      if (!out.empty()) out += delimiter;
      out += item;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  text = out;
}

std::string SystemErrorText(int code) {
  // In English whatever the process's locale: a report reads the same wherever it was made.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  std::string text;
  if (c_locale != locale_t{}) {
    // The message is copied into text before the loop below changes it, so the library's own
    // string stays untouched.
    text = strerror_l(code, c_locale);
  } else {
    char buf[256];
    text = strerror_r(code, buf, sizeof buf);  // the GNU form: the text, in the buffer or not
  }
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// Values are cut, not rounded: 1536 gives 150 hundredths and "1.50 KB", and one byte below a
// megabyte gives "1023.99 KB". Negative sizes take the first branch.
std::string FormatByteSize(int64_t size) {
  if (size < 1024) return FormatInt(size) + " Bytes";
  int64_t hundredths;
  const char* unit;
  if (size < (int64_t{1} << 20)) {
    hundredths = size * 100 / 1024;
    unit = " KB";
  } else if (size < (int64_t{1} << 30)) {
    hundredths = size / 1024 * 100 / 1024;
    unit = " MB";
  } else {
    // Dividing before multiplying keeps the product within 64 bits even for the largest size, at
    // the cost of dropped remainders.
    hundredths = size / 1024 / 1024 * 100 / 1024;
    unit = " GB";
  }
  // The last two digits are the decimals, so 150 splits into "1" and "50"; joining by hand keeps
  // the point independent of the locale.
  const std::string digits = FormatInt(hundredths, 3, '0');
  std::string out(digits, 0, digits.size() - 2);
  out += '.';
  out.append(digits, digits.size() - 2, 2);
  out.append(unit);
  return out;
}

// A digit or dot cannot come first. With allowDots, later dots may stand anywhere, even doubled or
// at the end.
bool IsIdentifier(const std::string& text, bool allowDots) {
  if (text.empty() || !IsIdentifierStart(static_cast<unsigned char>(text[0]))) return false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(IsIdentifierStart(c) || (c >= '0' && c <= '9') || (allowDots && c == '.'))) return false;
  }
  return true;
}

std::string FileNameOnly(const std::string& path) {
  const size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Keeps the trailing slash, so this result followed by FileNameOnly gives back the path, also when
// it has no slash.
std::string FolderOf(const std::string& path) {
  const size_t p = path.rfind('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string PathRoot(const std::string& path) { return !path.empty() && path[0] == '/' ? std::string("/") : path; }

std::string FileExtOf(const std::string& path) {
  const size_t p = path.rfind('.');
  return p == std::string::npos ? std::string() : path.substr(p);
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Fills the local tm, whereas localtime would return a buffer shared between threads.
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
