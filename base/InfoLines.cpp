/*
 * Pads label and value lines in two passes, the first finding the widest label and the second
 * filling each line up to it, and writes percentages and the JSON form of such lines.
 */
#include "base/InfoLines.h"

#include <algorithm>

#include "base/Json.h"
#include "base/Money.h"
#include "base/TextHelpers.h"

namespace {

// Characters before byte offset end: every byte but the continuation bytes of UTF-8.
size_t CharsBefore(const std::string& text, size_t end) {
  size_t n = 0;
  for (size_t i = 0; i < end; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::vector<std::string> AlignInfoLines(const std::vector<std::string>& lines) {
  size_t width = 0;
  for (const std::string& l : lines) {
    const size_t bar = l.find('|');
    if (bar != std::string::npos) width = std::max(width, CharsBefore(l, bar));
  }
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) {
    const size_t bar = l.find('|');
    if (bar == std::string::npos) {
      out.push_back(l);
      continue;
    }
    // With "Pot|5" and "Blinds|10" width is 6: "Pot" gets 2 + 3 blanks, "Blinds" 2 + 0, and both
    // values begin 8 characters in.
    out.push_back(l.substr(0, bar) + "  " + std::string(width - CharsBefore(l, bar), ' ') + l.substr(bar + 1));
  }
  return out;
}

std::string PercentText(int64_t part, int64_t whole) {
  // 1 of 3 is 1000 / 3 = 333 tenths, printed as "33" and "3".
  const int64_t tenths = whole == 0 ? 0 : DivRoundHalfEven(part * 1000, whole);
  return IntText(tenths / 10) + "." + IntText(tenths % 10);
}

std::string InfoLinesJson(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ",";
    AppendJsonQuoted(out, lines[i]);
  }
  return out + "]";
}
