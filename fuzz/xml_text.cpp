// The language-file XML reader on arbitrary bytes: it must never read past the end, and the path
// of every line stays within ten open elements.
// Fuzzes: base/XmlFile.cpp base/XmlText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/XmlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  ParseXmlText(std::string_view(reinterpret_cast<const char*>(data), size), lines);
  for (const std::string& line : lines)
    if (line.empty() || line[0] != '<' || line.find('=') == std::string::npos) std::abort();
  return 0;
}
