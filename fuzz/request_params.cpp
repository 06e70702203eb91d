// The player site's request parameters from arbitrary query and form texts: every name and value
// is valid UTF-8, there is at most one item per "&"-separated part, and a lookup gives the first
// item of that name.
// Fuzzes: sessions/RequestParams.cpp base/UrlCoding.cpp base/UnicodeText.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/UnicodeText.h"
#include "sessions/RequestParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TRequestParams params(text);
  const auto& items = params.Items();
  size_t separators = 0;
  for (char c : text) separators += c == '&';
  if (items.size() > separators + 1) std::abort();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!IsValidUtf8(items[i].first) || !IsValidUtf8(items[i].second)) std::abort();
    size_t first = 0;
    while (!SameText(items[first].first, items[i].first)) ++first;
    if (params.Value(items[i].first) != items[first].second) std::abort();
  }
  return 0;
}
