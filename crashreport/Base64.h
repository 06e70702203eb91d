#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <string>

std::string Base64EncodeBuf(const void* bytes, size_t length);
inline std::string Base64EncodeStr(const std::string& text) { return Base64EncodeBuf(text.data(), text.size()); }
// Empty for a length that is not a multiple of 4; decoding ends at the first character outside
// the alphabet (normally "="), the rest being ignored.
std::string Base64DecodeBuf(const char* text, size_t length);
inline std::string Base64DecodeStr(const std::string& text) { return Base64DecodeBuf(text.data(), text.size()); }
