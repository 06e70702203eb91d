#pragma once
// Small text routines shared by the whole server: trimming, numbers without the C locale,
// yes/no values.
#include <cstdint>
#include <string>
#include <string_view>

// Removes every character up to and including the blank (controls included) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Reads a whole decimal integer: optional blanks around it, an optional sign, digits; or a
// hexadecimal one written "$1F" or "0x1F". Anything else, or a value out of range, gives def.
int64_t TextToInt64(std::string_view text, int64_t def);
int TextToInt(std::string_view text, int def);
// Decimal digits of v, never locale-dependent.
std::string IntText(int64_t v);

// "Yes" or "No".
inline std::string YesNoText(bool value) { return value ? "Yes" : "No"; }
// "yes" in any case gives true, "no" in any case false, anything else def.
bool YesNoToBool(std::string_view text, bool def);
