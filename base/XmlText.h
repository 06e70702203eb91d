#pragma once
// Escaping of text inside XML attribute values and elements.
#include <string>
#include <string_view>

// "<" "&lt;", ">" "&gt;", "&" "&amp;", double quote "&quot;", LF "&#10;", CR "&#13;"; the
// apostrophe stays.
std::string XmlEscape(std::string_view text);
// The inverse, for "&lt;", "&gt;", "&amp;", "&apos;", "&quot;", "&#10;" and "&#13;" in any
// letter case, in one left-to-right pass (each entity decoded once). Other "&" texts stay.
std::string XmlUnescape(std::string_view text);
