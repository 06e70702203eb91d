/*
 * Runs libcrypto's Blowfish over strings in place, in ECB or counter mode. The string entries all
 * end in BlowfishRun, which sets up the key anew for each call and picks the mode from the two
 * start halves. EncipherStr pads before the run and DecipherStr strips after it; the Old pair does
 * neither, so the length of its text must be known or restored elsewhere.
 */
#include "crashreport/Blowfish.h"

// The cipher itself is libcrypto's (its low-level interface, kept for old data like ours). The
// warning is silenced here rather than by OPENSSL_SUPPRESS_DEPRECATED, which comes too late when
// another file of the same unity batch has included libcrypto's headers first.
#include <openssl/blowfish.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cstring>

namespace {
BF_KEY* KeyOf(const unsigned char* place) {
  // The class holds the key as raw bytes so that its header needs no libcrypto type. The build
  // stops here if BF_KEY is not exactly 4168 bytes or needs a stricter alignment than the array
  // has.
  static_assert(sizeof(BF_KEY) == (18 + 4 * 256) * 4 && alignof(BF_KEY) <= 8);
  return reinterpret_cast<BF_KEY*>(const_cast<unsigned char*>(place));
}
}  // namespace

Blowfish::Blowfish(const std::string& key) {
  // The standard schedule takes the key bytes cyclically over the 72 bytes of the P-array.
  BF_set_key(KeyOf(key_), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.c_str()));
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  BF_LONG data[2] = {left, right};
  BF_encrypt(data, KeyOf(key_));
  left = data[0];
  right = data[1];
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  BF_LONG data[2] = {left, right};
  BF_decrypt(data, KeyOf(key_));
  left = data[0];
  right = data[1];
}

namespace {

uint32_t LoadBE(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
}
void StoreBE(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}
uint32_t LoadLE(const char* p) {
  uint32_t v;
  // Copies the machine's own byte order, which is little-endian on a little-endian machine, and
  // works at any alignment.
  std::memcpy(&v, p, 4);
  return v;
}
void StoreLE(char* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void BlowfishRun(std::string& text, bool encrypt, bool oldMode, uint32_t firstHalf, uint32_t secondHalf,
                 const std::string& key) {
  if (text.size() < 8) return;
  const Blowfish bf(key);
  const size_t blocks = text.size() / 8;
  if (firstHalf == 0 && secondHalf == 0) {
    for (size_t b = 0; b < blocks; ++b) {
      char* p = text.data() + b * 8;
      // For block bytes 0 to 7, old mode makes the left half from 7 6 5 4 and the right one from 3
      // 2 1 0: the block read backwards. The stores below must mirror this.
      uint32_t l = oldMode ? LoadLE(p + 4) : LoadBE(p);
      uint32_t r = oldMode ? LoadLE(p) : LoadBE(p + 4);
      if (encrypt) bf.EncryptBlock(l, r);
      else bf.DecryptBlock(l, r);
      if (oldMode) {
        StoreLE(p + 4, l);
        StoreLE(p, r);
      } else {
        StoreBE(p, l);
        StoreBE(p + 4, r);
      }
    }
    return;
  }
  char counter[8];
  StoreLE(counter, firstHalf);
  StoreLE(counter + 4, secondHalf);
  for (size_t b = 0; b < blocks; ++b) {
    // Counts up from the last byte, carrying on while a byte wraps to 0. With halves 1 and 0 the
    // counter starts as 01 00 00 00 00 00 00 00 and the first block uses 01 00 00 00 00 00 00 01.
    for (int i = 7; i >= 0; --i)
      if (++reinterpret_cast<unsigned char&>(counter[i]) != 0) break;
    uint32_t l = LoadBE(counter), r = LoadBE(counter + 4);
    // The counter is encrypted in both directions, whatever the encrypt flag says: XOR with the
    // same stream undoes itself.
    bf.EncryptBlock(l, r);
    char stream[8];
    StoreBE(stream, l);
    StoreBE(stream + 4, r);
    for (int i = 0; i < 8; ++i) text[b * 8 + static_cast<size_t>(i)] ^= stream[i];
  }
}

void DecipherStr(std::string& text, const std::string& key, uint32_t firstHalf, uint32_t secondHalf) {
  if (text.empty()) return;
  BlowfishRun(text, firstHalf != 0 || secondHalf != 0, false, firstHalf, secondHalf, key);
  const unsigned pad = static_cast<unsigned char>(text.back());
  // A tail that is not well-formed padding stays, and the text is returned whole.
  if (pad < 1 || pad > 8 || pad > text.size()) return;
  for (size_t i = text.size() - pad; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) != pad) return;
  text.erase(text.size() - pad);
}

void EncipherStr(std::string& text, const std::string& key, uint32_t firstHalf, uint32_t secondHalf) {
  // Gives 1 to 8, never 0: 5 characters get three bytes of 3, and 16 get a full block of eight 8s,
  // so DecipherStr finds padding after every length.
  const size_t pad = 8 - text.size() % 8;
  text.append(pad, static_cast<char>(pad));
  BlowfishRun(text, true, false, firstHalf, secondHalf, key);
}

void OldEncipherStr(std::string& text, const std::string& key) { BlowfishRun(text, true, true, 0, 0, key); }
void OldDecipherStr(std::string& text, const std::string& key) { BlowfishRun(text, false, true, 0, 0, key); }

#pragma GCC diagnostic pop
