#pragma once
// The library's own text routines. They run in the handling thread while the process may be in
// trouble: no locale, no exceptions for bad input, positions as plain integers. Texts are UTF-8;
// positions are 1-based byte positions, 0 meaning "not found". Blanks are the bytes 0 to 32.
//
// Case-insensitive comparison lower-cases A to Z and the upper-case letters of Latin-1 and the
// four extra letters of code page 1252 (Š, Œ, Ž, Ÿ); every lower-case form has the same length in
// UTF-8 as its upper-case form, so positions found in a lower-cased copy hold in the original.
#include <cstdint>
#include <string>

constexpr int kTextEnd = 0x7FFFFFFF;  // "the end" in searches

std::string TrimBlanks(const std::string& text);
void TrimBlanksInPlace(std::string& text);

// In place; each returns whether anything was removed.
bool DeleteChar(std::string& text, char c);
bool DeleteText(std::string& text, const std::string& search);

// Replaces every occurrence from left to right; with repeat, runs collapse (a replacement shorter
// than the search is searched again from its own start). Returns whether the search was found.
bool ReplaceText(std::string& text, const std::string& search, const std::string& replacement, bool ignoreCase,
                 bool repeat = false);

std::string LowCaseText(const std::string& text);
bool TextEqualsCI(const std::string& a, const std::string& b);

// The first match between the positions from and to: forward when from <= to, backward from the
// higher position down otherwise; 0 when not found or when from or to is 0.
int FindText(const std::string& search, const std::string& text, int from = 1, int to = kTextEnd);
int FindTextCI(const std::string& search, const std::string& text, int from = 1, int to = kTextEnd);

bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWithCI(const std::string& text, const std::string& prefix);

// A positive minimum length pads on the left, a negative one on the right; a minus sign stays
// in front of left padding made of digits.
std::string PadToLength(std::string text, int minLength, char fill);
std::string FormatInt(int64_t value, int minLength = 0, char fill = ' ');
// "$" and lower-case digits without leading zeros ("$0" for zero), padded: with a hexadecimal
// digit as fill the digits are padded to |minLength| behind the "$"; with another fill the "$"
// counts in the length; a negative length pads on the right.
std::string FormatHex(uint64_t value, int minLength = 1, char fill = '0');

// Every byte counts ("0"-"9", "A"-"F", "a"-"f", any other 0), a leading "-" negates, overflow wraps.
int64_t ParseInt(bool hex, const std::string& text);

int CountItems(const std::string& text, char delimiter);
std::string ItemOfList(const std::string& text, int index, char delimiter);
bool IsListItem(const std::string& list, const std::string& item, char delimiter);
bool IsListItemCI(const std::string& list, const std::string& item, char delimiter);
// Blanks around items and empty items go.
void TidyDelimitedList(std::string& text, char delimiter);

inline const char* BoolToSign(bool value) { return value ? "+" : "-"; }
// The system's text for an errno value, on one line.
std::string SystemErrorText(int code);
// "1023 Bytes", "1.50 KB", "2.00 MB", "3.25 GB" (truncated, "." as separator).
std::string FormatByteSize(int64_t size);

bool IsIdentifier(const std::string& text, bool allowDots);
std::string FileNameOnly(const std::string& path);
std::string FolderOf(const std::string& path);  // up to and including the last "/"
std::string PathRoot(const std::string& path);  // "/" for an absolute path, else unchanged
std::string FileExtOf(const std::string& path);  // from the last "." on, dot included

// "YYYY-MM-DD HH:MM:SS", local time.
std::string LocalTimeText();

// Little-endian writers of the binary formats (ZIP, the compact symbol format).
inline void PutLe16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
