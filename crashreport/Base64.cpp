/*
 * Encodes through libcrypto and decodes by its own table of ranges, turning each four characters
 * into three bytes.
 */
#include "crashreport/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64EncodeBuf(const void* bytes, size_t length) {
  std::string out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  // libcrypto's encoder, in pieces it can count in an int.
  constexpr size_t kPiece = 3 * (1 << 28);
  // A piece is a multiple of 3 bytes, so padding can arise in the last one alone and the encoded
  // pieces join into one valid text.
  for (size_t done = 0; done < length; done += kPiece) {
    const size_t n = std::min(kPiece, length - done);
    const size_t at = out.size();
    // Four characters for each begun group of three, plus one for the NUL that EVP_EncodeBlock
    // writes: n = 4 needs 8 + 1. The second resize cuts the NUL off.
    out.resize(at + (n + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), p + done, static_cast<int>(n));
    out.resize(at + static_cast<size_t>(written));
  }
  return out;
}

std::string Base64DecodeBuf(const char* text, size_t length) {
  std::string out;
  if (length == 0 || length % 4 != 0) return out;
  out.reserve(length / 4 * 3);
  for (size_t i = 0; i < length; i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = Value(text[i + static_cast<size_t>(k)]);
      if (v[k] < 0) {
        // The group ends here: two characters give one byte, three give two.
        if (k >= 2) out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
        if (k >= 3) out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
        return out;
      }
    }
    // "TWFu" has the values 19, 22, 5, 46 and gives the bytes 77, 97, 110: "Man".
    out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
    out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
    out += static_cast<char>(((v[2] & 3) << 6) | v[3]);
  }
  return out;
}
