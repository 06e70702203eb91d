// Form decoding of arbitrary request parameters: the result is always valid UTF-8, and every
// URL-encoded text decodes back to itself.
// Fuzzes: base/UrlCoding.cpp base/UnicodeText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/UnicodeText.h"
#include "base/UrlCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string decoded = FormDecode(text);
  if (!IsValidUtf8(decoded)) std::abort();
  if (FormDecode(URLEncode(text)) != ToValidUtf8(text)) std::abort();
  return 0;
}
