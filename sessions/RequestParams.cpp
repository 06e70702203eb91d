/*
 * Splits a form-encoded parameter string into name and value pairs, kept in their order of
 * arrival, and looks names up without regard to case.
 */
#include "sessions/RequestParams.h"

#include "base/UnicodeText.h"
#include "base/UrlCoding.h"

TRequestParams::TRequestParams(std::string_view unparsed) {
  size_t start = 0;
  // A trailing "&" leaves start equal to the size, which yields an empty part that is skipped.
  while (start <= unparsed.size()) {
    size_t amp = unparsed.find('&', start);
    std::string_view part = unparsed.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!part.empty()) {
      // Decoded after the split at "&", so an encoded "%26" stays inside its value.
      std::string decoded = FormDecode(part);
      size_t eq = decoded.find('=');
      if (eq == std::string::npos)
        items_.emplace_back(decoded, std::string());
      else
        items_.emplace_back(decoded.substr(0, eq), decoded.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

// The first of several equal names wins; Has tells a missing name from an empty value.
std::string TRequestParams::Value(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item.first, name)) return item.second;
  return std::string();
}

bool TRequestParams::Has(std::string_view name) const {
  for (const auto& item : items_)
    if (SameText(item.first, name)) return true;
  return false;
}

std::vector<std::string> TRequestParams::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const auto& item : items_) lines.push_back(item.first + "=" + item.second);
  return lines;
}
