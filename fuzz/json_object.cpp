// The JSON object reader on arbitrary text, with both quote modes; and the writer/reader round
// trip of a string value, which must give back the text (malformed UTF-8 as U+FFFD).
// Fuzzes: base/Json.cpp base/UnicodeText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Json.h"
#include "base/UnicodeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TPacket plain = ParseJsonObject(text, false);
  TPacket quoted = ParseJsonObject(text, true);
  if (plain.size() != quoted.size()) std::abort();
  for (const auto& line : plain)
    if (line.find('=') == std::string::npos) std::abort();

  TPacket p;
  p.AddText("Text", text);
  p.AddInt("N", static_cast<int64_t>(size));
  TPacket back = ParseJsonObject(p.Json());
  if (back.size() != 2 || back.Value("Text") != ToValidUtf8(text) || back.Value("N") != std::to_string(size))
    std::abort();
  return 0;
}
