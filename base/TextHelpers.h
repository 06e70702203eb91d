#pragma once
// Small text routines shared by the whole server: trimming, numbers without the C locale,
// yes/no values.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Removes every character up to and including the blank (controls included) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Trim without a copy: a view of s.
std::string_view TrimView(std::string_view s);

// Reads a whole decimal integer: optional blanks around it, an optional sign, digits; or a
// hexadecimal one written "$1F" or "0x1F". Anything else, or a value out of range, gives def.
int64_t TextToInt64(std::string_view text, int64_t def);
int TextToInt(std::string_view text, int def);
// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
// Decimal digits of v, never locale-dependent.
std::string IntText(int64_t v);

// "Yes" or "No".
inline std::string YesNoText(bool value) { return value ? "Yes" : "No"; }
// Every CR LF, lone CR and lone LF of the text replaced by " - " (a log line never splits).
std::string LineBreaksToDashes(const std::string& text);
// "yes" in any case gives true, "no" in any case false, anything else def.
bool YesNoToBool(std::string_view text, bool def);

// The part before the first ":", empty when there is none.
std::string TextBeforeColon(std::string_view text);
// False (both parts empty) without a "-"; otherwise left is the part before the first "-" and
// right the at most 64 characters (code points) after it.
bool SplitAtHyphen(std::string_view text, std::string& left, std::string& right);
// The text without any "[", "]" or blank.
std::string StripBrackets(std::string_view text);
// The 32-bit value as 8 upper-case hexadecimal digits (two's complement), in parentheses when
// negative: "0000001F", "(FFFFFFFF)".
std::string HexCodeText(int32_t value);
// Exactly 8 upper-case hexadecimal digits.
std::string Hex8Text(uint32_t value);
// Upper-case hexadecimal digits of the bytes, two per byte.
std::string HexText(std::string_view bytes);
// True for the empty text, or up to 15 Unicode letters and decimal digits, or (allowMinus) a
// "-" followed by 1 to 15 of them.
bool IsTokenText(std::string_view text, bool allowMinus);
// 0 when the trimmed text is empty, otherwise 1 + the number of commas.
int CommaItemCount(std::string_view text);
// Replaces the first exact-case occurrence of `what` by `with` (nothing when absent).
std::string ReplaceFirst(std::string_view text, std::string_view what, std::string_view with);
// Exact-case replacement of every occurrence, left to right, each match consumed whole (an empty
// what replaces nothing).
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with);
// Splits at every occurrence of the separator (an empty text gives one empty item).
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// The whole content of a stream as bytes; the stream's read position is put back afterwards.
std::string StreamText(std::istream& stream);
