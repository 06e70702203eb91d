#pragma once
// The Blowfish block cipher (libcrypto's) and the library's string modes: ECB with big-endian
// halves, counter mode, and the older ECB mode with little-endian words. Texts are processed in
// place, 8 bytes at a time; a last partial block is left as it is.
//
// Kept for the formats that use it (stored passwords in the settings, the compact symbol files)
// and nothing else: their keys are built in or stored beside the data (a server's or an account's
// name, a payload's length), so whoever has the program or the file reads the text back. It
// hides nothing from anyone and is no protection of a password or a symbol table.
#include <cstddef>
#include <cstdint>
#include <string>

class Blowfish {
 public:
  explicit Blowfish(const std::string& key);  // the standard key schedule (521 encryptions)
  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

 private:
  // libcrypto's key (the P-array and the S-boxes), kept in place: a run keeps its state on the stack.
  alignas(8) unsigned char key_[(18 + 4 * 256) * 4];
};

// The run behind the entries: with both halves zero, ECB (old mode: little-endian words, the word
// at offset 4 as the left half); otherwise counter mode from the 64-bit start value firstHalf,
// secondHalf (each stored little-endian), the counter incremented before each block.
void BlowfishRun(std::string& text, bool encrypt, bool oldMode, uint32_t firstHalf, uint32_t secondHalf,
                 const std::string& key);

// Deciphers in place (ECB decryption with both halves zero, else counter mode) and removes the
// padding: L bytes of value L (1..8) at the end.
void DecipherStr(std::string& text, const std::string& key, uint32_t firstHalf = 0, uint32_t secondHalf = 0);
// The enciphering side of DecipherStr: pads to a multiple of 8 with L bytes of value L, then runs.
void EncipherStr(std::string& text, const std::string& key, uint32_t firstHalf = 0, uint32_t secondHalf = 0);
void OldEncipherStr(std::string& text, const std::string& key);
void OldDecipherStr(std::string& text, const std::string& key);
