// The JSON array reader on arbitrary text, and the round trip of quoted items.
// Fuzzes: base/Json.cpp base/UnicodeText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/UnicodeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items = ParseJsonArray(text);
  (void)items;

  // Split the input in two items at its middle and read them back.
  std::vector<std::string> written = {std::string(text.substr(0, size / 2)), std::string(text.substr(size / 2))};
  std::vector<std::string> back = ParseJsonArray(JsonArray(written, true));
  if (back.size() != 2) std::abort();
  for (size_t i = 0; i < 2; ++i)
    if (back[i] != ToValidUtf8(written[i])) std::abort();
  return 0;
}
