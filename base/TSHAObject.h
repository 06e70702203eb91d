#pragma once
// Incremental SHA-256 (FIPS 180-4) and the text hash of the password, proof and key texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSHAObject {
 public:
  TSHAObject();
  ~TSHAObject();
  TSHAObject(const TSHAObject&) = delete;
  TSHAObject& operator=(const TSHAObject&) = delete;

  // Adds bytes; any number of calls may follow one another.
  void HashBuffer(const void* buffer, size_t size);
  void HashBuffer(std::string_view bytes) { HashBuffer(bytes.data(), bytes.size()); }
  // Pads, compresses the last block and fills Hash. The object is spent afterwards: further
  // HashBuffer or FinalizeHash calls throw std::logic_error.
  void FinalizeHash();
  // Bytes hashed so far.
  uint64_t Total() const { return total_; }

  // The digest; all zero until FinalizeHash.
  std::array<uint8_t, 32> Hash{};

 private:
  void* ctx_;  // the library's digest context
  uint64_t total_ = 0;
  bool spent_ = false;
};

// The raw SHA-256 digest of the bytes.
std::array<uint8_t, 32> Sha256Digest(std::string_view bytes);
// The SHA-256 of the UTF-8 bytes of the text as 64 upper-case hexadecimal digits.
std::string Sha256Text(std::string_view text);
