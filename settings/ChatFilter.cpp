#include "settings/ChatFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Lines end at CR LF, LF or CR; a final line break adds no empty line.
TStringList2 Lines(const std::string& text) {
  TStringList2 lines;
  lines.SetText(text);
  return lines;
}

// A text as case-folded code points with the byte offset where each starts (one more offset for
// the end), so that a match is replaced by whole characters and never splits a sequence.
struct FoldedText {
  std::vector<uint32_t> keys;
  std::vector<size_t> starts;
};

// Malformed bytes get a key no character has; those of a term a different one, so they never match.
FoldedText Fold(std::string_view s, uint32_t malformedKey) {
  FoldedText f;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t start = pos;
    const char32_t cp = Utf8Next(s, pos);
    const bool malformed = cp == kReplacementChar && s.substr(start, pos - start) != "\xEF\xBF\xBD";
    f.keys.push_back(malformed ? malformedKey : static_cast<uint32_t>(FoldCase(cp)));
    f.starts.push_back(start);
  }
  f.starts.push_back(s.size());
  return f;
}

// Every occurrence of term, without regard to case, left to right and not overlapping, becomes one
// "*" per character of the term.
std::string MaskTerm(const std::string& text, std::string_view term) {
  const FoldedText t = Fold(text, 0xFFFFFFFFu);
  const FoldedText p = Fold(term, 0xFFFFFFFEu);
  const size_t m = p.keys.size(), n = t.keys.size();
  if (m == 0 || m > n) return text;
  std::string out;
  size_t copied = 0;  // bytes of text already in out
  size_t i = 0;
  while (i + m <= n) {
    if (std::equal(p.keys.begin(), p.keys.end(), t.keys.begin() + static_cast<std::ptrdiff_t>(i))) {
      out.append(text, copied, t.starts[i] - copied);
      out.append(m, '*');
      i += m;
      copied = t.starts[i];
    } else {
      ++i;
    }
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

// The code point of an emoticon line's hexadecimal code; 0 when it is no hexadecimal number or no
// character that belongs in a chat line (a surrogate, beyond U+10FFFF, a control).
char32_t EmojiCode(std::string_view code) {
  code = TrimView(code);
  if (code.empty()) return 0;
  uint32_t v = 0;
  for (char c : code) {
    const int d = HexDigitValue(c);
    if (d < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(d);
    if (v > kMaxCodePoint) return 0;
  }
  if (v < 0x20 || (v >= 0x7F && v < 0xA0) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return static_cast<char32_t>(v);
}

}  // namespace

std::string NormalizeFilterList(std::string_view text) {
  std::vector<std::string> terms;
  for (const std::string& line : Lines(std::string(text)))
    if (!TrimView(line).empty()) terms.push_back(LowerCase(line));
  std::stable_sort(terms.begin(), terms.end(),
                   [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  std::string out;
  for (const std::string& term : terms) {
    out += term;
    out += "\r\n";
  }
  return out;
}

std::string ApplyChatFilter(std::string_view text) {
  std::string squeezed;
  squeezed.reserve(text.size());
  for (char c : text)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  for (const std::string& term : Lines(SysVars::ChatFilter->sValue()))
    if (!term.empty()) squeezed = MaskTerm(squeezed, term);
  return squeezed;
}

std::string ApplyEmoticons(std::string_view text) {
  const std::string list = SysVars::ChatEmoticons->sValue();
  if (TrimView(list).empty()) return std::string(text);
  std::string current(text);
  for (const std::string& line : Lines(list)) {
    const size_t eq = line.find('=');
    const std::string emoticon = eq == std::string::npos ? line : line.substr(eq + 1);
    const char32_t code = EmojiCode(eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq));
    current = " " + current + " ";
    if (code != 0 && !emoticon.empty()) current = ReplaceAll(current, " " + emoticon + " ", " " + Utf8Char(code) + " ");
    current = Trim(current);
  }
  return current;
}

bool HasProfanity(std::string_view text) {
  const std::string lower = LowerCase(text);
  for (const std::string& term : Lines(SysVars::ChatFilter->sValue()))
    if (!term.empty() && lower.find(term) != std::string::npos) return true;
  return false;
}
