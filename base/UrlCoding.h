#pragma once
// URL, form and file-name coding, and the host part of a URL.
#include <string>
#include <string_view>

// The UTF-8 bytes of the text; ASCII letters, digits and ! ' ( ) * - . _ ~ are kept, every
// other byte is written "%" + two upper-case hexadecimal digits.
std::string URLEncode(std::string_view text);
// Each "%" + two hexadecimal digits becomes the character with that code (U+0000..U+00FF, no
// UTF-8 step); a "%" without two hexadecimal digits after it stays "%" and the (at most two)
// characters after it are dropped; "+" stays "+". Other characters are copied. The inverse of
// FileNameEncode.
std::string URLDecode(std::string_view text);
// A query-string or form value: "+" is a blank, "%XX" that byte ("?" for invalid digits, which
// replaces the "%" and the two characters after it), other bytes themselves; the bytes are then
// read as UTF-8, malformed sequences becoming U+FFFD.
std::string FormDecode(std::string_view text);
// Each of / \ ? * : | " < > % becomes "%" + two upper-case hexadecimal digits.
std::string FileNameEncode(std::string_view text);
// The host part of a URL: "http://user@Host.example:8080/x" gives "Host.example"; a bracketed
// IPv6 host keeps its brackets ("[::1]"). A text without "://" is read as host[:port][/path].
std::string UrlHostText(std::string_view url);
