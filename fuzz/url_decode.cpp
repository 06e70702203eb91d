// URL decoding of arbitrary text (a "%" at the very end included): valid input gives valid
// UTF-8, and it inverts FileNameEncode.
// Fuzzes: base/UrlCoding.cpp base/UnicodeText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/UnicodeText.h"
#include "base/UrlCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string decoded = URLDecode(text);
  if (IsValidUtf8(text) && !IsValidUtf8(decoded)) std::abort();
  if (URLDecode(FileNameEncode(text)) != std::string(text)) std::abort();
  return 0;
}
