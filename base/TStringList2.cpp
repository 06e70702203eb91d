/*
 * Splits text into lines and joins them again; loading reads the whole file before splitting, so a
 * failed read leaves the old lines.
 */
#include "base/TStringList2.h"

#include <cstring>
#include <stdexcept>

#include "platform/ReadFile.h"

void TStringList2::LoadFromFile(const std::string& fileName) {
  std::string data;
  if (int err = platform::ReadWholeFile(fileName, data))
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(err));
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
  SetText(data);
}

void TStringList2::SetText(const std::string& text) {
  clear();
  size_t start = 0, i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      emplace_back(text, start, i - start);
      // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // A break at the very end adds no empty last line.
  if (start < n) emplace_back(text, start, n - start);
}

std::string TStringList2::Text() const {
  std::string out;
  for (const auto& line : *this) {
    out += line;
    out += "\r\n";
  }
  return out;
}
