#pragma once
// Case-insensitive comparison of ASCII letters, used by the keyed lists until the Unicode case
// fold of the text helpers is in place.
#include <algorithm>
#include <string>

inline int CompareTextAscii(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}
