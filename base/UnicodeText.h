#pragma once
// UTF-8 text handling for the whole server: decoding with replacement of malformed input,
// counting and cutting by code point, UTF-16 conversion, and the one Unicode simple case fold
// that every case-insensitive name comparison uses.
//
// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF,
// truncated sequences) decodes to U+FFFD, one replacement per maximal ill-formed subpart.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Decodes the code point that starts at s[pos] and advances pos past it (at least one byte).
// Returns U+FFFD for a malformed sequence. pos must be below s.size().
char32_t Utf8Next(std::string_view s, size_t& pos);
// Appends the UTF-8 form of cp; a surrogate or a value above U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
std::string Utf8Char(char32_t cp);

bool IsValidUtf8(std::string_view s);
// The text with every malformed sequence replaced by U+FFFD (valid text comes back unchanged).
std::string ToValidUtf8(std::string_view s);

// Number of code points (each malformed subpart counts as one).
size_t Utf8Length(std::string_view s);
// Byte offset at which code point number `index` (0-based) starts; s.size() when past the end.
size_t Utf8Offset(std::string_view s, size_t index);
// The first `count` code points.
std::string Utf8Left(std::string_view s, size_t count);
// `count` code points from code point `start` (0-based); never splits a sequence.
std::string Utf8Mid(std::string_view s, size_t start, size_t count = std::string_view::npos);
// The longest prefix of at most maxBytes bytes that ends on a code point boundary.
std::string Utf8CutBytes(std::string_view s, size_t maxBytes);

std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);

// Unicode classification: letters are general categories L*, digits category Nd.
bool IsUnicodeLetter(char32_t cp);
bool IsUnicodeDigit(char32_t cp);
inline bool IsUnicodeLetterOrDigit(char32_t cp) { return IsUnicodeLetter(cp) || IsUnicodeDigit(cp); }

// Text that one player wrote and others will read, without the characters that change how the
// rest of a line reads or hide within it: C0 and C1 controls, the bidirectional embeddings,
// overrides, isolates and marks (U+202A to U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C), and
// the invisible format characters (U+00AD, U+180E, U+200B, U+2060 to U+2064, U+FEFF, U+FFF9 to
// U+FFFB). The joiners U+200C and U+200D stay: scripts and emoji need them. Malformed input comes
// out as U+FFFD.
std::string WithoutFormatControls(std::string_view s);
// Why a text an operator stores (a name, a description, a note, a setting) through the API or the
// console may not be kept, or "" when it may: it must be valid UTF-8 (U+FFFD counts as invalid:
// the decoders of forms and JSON put it for bytes that were no UTF-8), hold no C0 or C1 control
// character nor DEL (CR and LF pass only with lineBreaks) and no bidirectional embedding, override
// or isolate (U+202A to U+202E, U+2066 to U+2069), which make what follows read in another order.
// The answer names the first fault: "holds invalid UTF-8", "holds a control character (U+001B)",
// "holds a direction override (U+202E)"; callers put the field's name before it.
std::string StoredTextFault(std::string_view text, bool lineBreaks = false);

// Simple (one-to-one) case mappings.
char32_t FoldCase(char32_t cp);
char32_t ToLowerChar(char32_t cp);
char32_t ToUpperChar(char32_t cp);

// Whole-text forms of the mappings; malformed input comes out as U+FFFD.
std::string FoldCaseText(std::string_view s);
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);

// Case-insensitive comparison by the simple case fold, code point by code point (<0, 0, >0).
// Malformed bytes compare by their byte value, after every real code point, so two different
// malformed texts never compare equal.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
// SameText for a pair of which one side is known to be ASCII (a key, a field name): only A-Z fold,
// so no decoding is needed; a non-ASCII byte on the other side is simply unequal.
inline bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}
// Exact (byte-wise, case-sensitive) three-way comparison, for symmetry with CompareText.
int CompareStr(std::string_view a, std::string_view b);

// Ordering for associative containers with case-insensitive keys.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
// Hash and equality for unordered containers with case-insensitive keys.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const;
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
