/*
 * Both functions build a new string in one forward walk and keep no state between calls. Each
 * entity that XmlEscape writes is also in XmlUnescape's table, so unescaping an escaped text gives
 * back the original.
 */
#include "base/XmlText.h"

#include "base/UnicodeText.h"

std::string XmlEscape(std::string_view text) {
  std::string out;
  // An eighth of spare room for entities: 80 characters reserve 90, and a longer result just
  // grows.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string XmlUnescape(std::string_view text) {
  static const struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&lt;", '<'},    {"&gt;", '>'},    {"&amp;", '&'},  {"&apos;", '\''},
                   {"&quot;", '"'},  {"&#10;", '\n'},  {"&#13;", '\r'}};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      bool matched = false;
      for (const auto& e : kEntities) {
        // The length test keeps a cut-off entity at the end, such as "&l", as plain text.
        if (text.size() - i >= e.entity.size() && SameText(text.substr(i, e.entity.size()), e.entity)) {
          out.push_back(e.c);
          i += e.entity.size();
          matched = true;
          break;
        }
      }
      // i is already past the entity, so "&amp;lt;" gives "&lt;", not "<".
      if (matched) continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}
