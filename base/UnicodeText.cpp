/*
 * Decodes, measures, cuts, converts and case-maps UTF-8 text, putting U+FFFD or a special key in
 * place of malformed input instead of failing. Decode does the reading for nearly all of it and
 * moves the byte position forward by at least one, which is what lets the loops built on it end.
 * Case mapping and classification answer ASCII directly and look other code points up by binary
 * search in sorted tables. Comparison, prefix test and hash must agree on which texts are equal:
 * they share FoldKey, and CompareText repeats its ASCII folding in a byte loop, so a change to one
 * has to reach the other.
 */
#include "base/UnicodeText.h"

#include <algorithm>
#include <cstdio>

#include "platform/Utf8.h"

namespace {

// Stands for count code points, stride apart, that all map by adding delta. A table of runs must
// be sorted by first, because the lookup is a binary search that then tries a single run. The
// stride is a divisor there and must not be zero.
struct CaseRun {
  uint32_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
};
// Both ends belong to the range. Tables must be sorted by first and free of overlaps, since only
// the last range starting at or below a code point is tried.
struct CodeRange {
  uint32_t first;
  uint32_t last;
};

#include "base/UnicodeTables.inc"

template <size_t N>
char32_t MapByRuns(const CaseRun (&runs)[N], char32_t cp) {
  // The last run whose first code point is not above cp.
  auto it = std::upper_bound(std::begin(runs), std::end(runs), static_cast<uint32_t>(cp),
                             [](uint32_t v, const CaseRun& r) { return v < r.first; });
  // The code point lies below the first run, and stepping back from here would leave the array.
  if (it == std::begin(runs)) return cp;
  --it;
  uint32_t off = static_cast<uint32_t>(cp) - it->first;
  // With first 0x100, count 3 and stride 2, 0x102 has offset 2 and index 1 and is mapped; 0x101
  // leaves a remainder, and 0x106 has index 3, past the count, so both come back unchanged.
  if (off % it->stride != 0 || off / it->stride >= it->count) return cp;
  // The sum is made in signed 64 bits so that a negative delta subtracts instead of wrapping
  // around.
  return static_cast<char32_t>(static_cast<int64_t>(cp) + it->delta);
}

template <size_t N>
bool InRanges(const CodeRange (&ranges)[N], char32_t cp) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), static_cast<uint32_t>(cp),
                             [](uint32_t v, const CodeRange& r) { return v < r.first; });
  if (it == std::begin(ranges)) return false;
  --it;
  return cp <= it->last;
}

// Decodes one code point. A malformed subpart yields ok = false and advances past it (the
// lead byte and any continuation bytes that were still acceptable).
inline char32_t Decode(std::string_view s, size_t& pos, bool& ok) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  ok = true;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int need;
  // Bounds for the next continuation byte. Some lead bytes narrow them for the second byte alone,
  // so the loop widens them again after each accepted byte.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // overlong
    else if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // overlong
    else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    // A stray continuation byte, or a byte that can begin no sequence, is consumed alone.
    ++pos;
    ok = false;
    return kReplacementChar;
  }
  ++pos;
  for (int i = 0; i < need; ++i) {
    if (pos >= s.size()) {
      ok = false;
      return kReplacementChar;
    }
    const auto b = static_cast<unsigned char>(s[pos]);
    // The offending byte is not consumed, as it may begin the next character: E2 82 41 gives one
    // U+FFFD and then "A".
    if (b < lo || b > hi) {
      ok = false;
      return kReplacementChar;
    }
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

// Comparison key of one position: the folded code point, or for a malformed sequence a value
// above every code point made of its first byte alone; the rest of the sequence gets keys of
// its own, so that two different malformed texts never compare equal.
inline uint32_t FoldKey(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return (b0 >= 'A' && b0 <= 'Z') ? b0 + 32u : b0;
  }
  size_t start = pos;
  bool ok;
  char32_t cp = Decode(s, pos, ok);
  if (!ok) {
    // Going back to the second byte gives each remaining byte a turn of its own: a truncated E2 82
    // yields the keys 0x1100E2 and 0x110082.
    pos = start + 1;
    return 0x110000u + b0;
  }
  return FoldCase(cp);
}

template <typename Map>
std::string MapText(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
      // The result is written as a single byte, so a map passed in here must keep ASCII within
      // ASCII.
      out.push_back(static_cast<char>(map(b0)));
      ++pos;
      continue;
    }
    bool ok;
    char32_t cp = Decode(s, pos, ok);
    AppendUtf8(out, ok ? map(cp) : kReplacementChar);
  }
  return out;
}

}  // namespace

// Drops the ok flag, so a caller cannot tell a malformed sequence from a U+FFFD really present in
// the text.
char32_t Utf8Next(std::string_view s, size_t& pos) {
  bool ok;
  return Decode(s, pos, ok);
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replacing these values first means the branches below encode nothing that Decode would reject.
  if (cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 is written as C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf8Char(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

bool IsValidUtf8(std::string_view s) { return platform::IsValidUtf8(s); }

std::string ToValidUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    bool ok;
    char32_t cp = Decode(s, pos, ok);
    // Well-formed sequences are copied as they stand; only the malformed ones are written anew.
    if (ok) out.append(s.substr(start, pos - start));
    else AppendUtf8(out, cp);
  }
  return out;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    else Utf8Next(s, pos);
    ++n;
  }
  return n;
}

// Walks from the start of the text, so the cost grows with index; calling it for each index in
// turn takes quadratic time.
size_t Utf8Offset(std::string_view s, size_t index) {
  size_t pos = 0;
  while (index > 0 && pos < s.size()) {
    Utf8Next(s, pos);
    --index;
  }
  return pos;
}

std::string Utf8Left(std::string_view s, size_t count) { return std::string(s.substr(0, Utf8Offset(s, count))); }

std::string Utf8Mid(std::string_view s, size_t start, size_t count) {
  size_t from = Utf8Offset(s, start);
  // A start past the end makes from equal to s.size(), which substr accepts, and the result is
  // empty.
  std::string_view rest = s.substr(from);
  if (count == std::string_view::npos) return std::string(rest);
  return std::string(rest.substr(0, Utf8Offset(rest, count)));
}

std::string Utf8CutBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  size_t pos = 0, end = 0;
  while (pos < s.size()) {
    Utf8Next(s, pos);
    // end stays at the last boundary that fitted: "a" followed by a two-byte character, cut to 2
    // bytes, gives "a".
    if (pos > maxBytes) break;
    end = pos;
  }
  return std::string(s.substr(0, end));
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = Utf8Next(s, pos);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // The index is checked before s[i + 1] is read, so a high surrogate at the end counts as
    // unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

bool IsUnicodeLetter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  return InRanges(kLetterRanges, cp);
}

bool IsUnicodeDigit(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return InRanges(kDigitRanges, cp);
}

char32_t FoldCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return MapByRuns(kFoldRuns, cp);
}

char32_t ToLowerChar(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return MapByRuns(kLowerRuns, cp);
}

char32_t ToUpperChar(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  return MapByRuns(kUpperRuns, cp);
}

std::string FoldCaseText(std::string_view s) { return MapText(s, FoldCase); }

namespace {

bool IsHiddenFormatChar(char32_t c) {
  // Tab, CR and LF are controls here too, so text filtered by this test loses its line breaks:
  // "a", LF, "b" becomes "ab".
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
  if (c == 0x200E || c == 0x200F || c == 0x061C) return true;
  if (c == 0x00AD || c == 0x180E || c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) return true;
  // The range stops short of U+FFFD, so the replacement for malformed input stays visible in the
  // filtered text.
  return c >= 0xFFF9 && c <= 0xFFFB;
}

}  // namespace

std::string WithoutFormatControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b >= 0x20 && b < 0x7F) {  // the common case, a byte at a time
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    const char32_t c = Utf8Next(s, pos);
    if (!IsHiddenFormatChar(c)) AppendUtf8(out, c);
  }
  return out;
}

std::string StoredTextFault(std::string_view text, bool lineBreaks) {
  auto codeText = [](const char* what, char32_t c) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return std::string("holds ") + what + " (U+" + hex + ")";
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      ++pos;
      continue;
    }
    const char32_t c = Utf8Next(text, pos);
    // A malformed sequence, or U+FFFD itself: the form and JSON decoders write it for bytes that
    // were no UTF-8, so it marks a text that came unreadable.
    if (c == kReplacementChar) return "holds invalid UTF-8";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // Tab is still refused when line breaks are allowed.
      if (lineBreaks && (c == '\r' || c == '\n')) continue;
      return codeText("a control character", c);
    }
    // Narrower than IsHiddenFormatChar: the marks U+200E, U+200F and U+061C and the invisible
    // characters pass here.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return codeText("a direction override", c);
  }
  return std::string();
}

std::string LowerCase(std::string_view s) { return MapText(s, ToLowerChar); }
std::string UpperCase(std::string_view s) { return MapText(s, ToUpperChar); }

int CompareText(std::string_view a, std::string_view b) {
  // The leading run where both texts are ASCII is compared a byte at a time (each byte is a whole
  // code point there, folded alike); the rest, from the first other byte on, code point by code point.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t k = 0;
  for (; k < n; ++k) {
    const unsigned char x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
    // One test for both bytes: the high bit of the OR is set when either byte is not ASCII.
    if ((x | y) >= 0x80) break;
    if (x == y) continue;
    // Letters compare as lower case, which places "_" (0x5F) before "A" (taken as 0x61).
    const unsigned char fx = (x >= 'A' && x <= 'Z') ? x + 32 : x, fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  // The bytes passed so far were ASCII in both texts, so k is a code point boundary in each and
  // FoldKey can start there.
  if (k > 0) {
    a.remove_prefix(k);
    b.remove_prefix(k);
  }
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ka = FoldKey(a, i);
    uint32_t kb = FoldKey(b, j);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  // One text is a prefix of the other under folding; the longer one sorts after it.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(std::string_view a, std::string_view b) {
  // CompareText walks the leading ASCII run a byte at a time already.
  return CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // The two positions advance separately because characters that fold alike may differ in byte
  // length; for the same reason the sizes cannot be compared up front. An empty prefix matches
  // every text.
  size_t i = 0, j = 0;
  while (i < prefix.size()) {
    if (j >= s.size()) return false;
    if (FoldKey(prefix, i) != FoldKey(s, j)) return false;
  }
  return true;
}

int CompareStr(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

size_t TextHash::operator()(std::string_view s) const {
  // FNV-1a over the folded keys, so that SameText texts hash alike.
  uint64_t h = 1469598103934665603ull;
  size_t pos = 0;
  while (pos < s.size()) {
    uint32_t k = FoldKey(s, pos);
    // Shifting the key apart, low byte first, makes the hash independent of the machine's byte
    // order.
    for (int i = 0; i < 4; ++i) {
      h ^= (k >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return static_cast<size_t>(h);
}
