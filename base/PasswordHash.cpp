/*
 * Makes and checks salted password hashes of the form salt, "-", digest. Each check tests the
 * stored text's shape first, then evens out the letter case and compares in constant time. The
 * checks differ in where they enter the chain: at the password, at its first SHA-256 round, or at
 * a finished digest.
 */
#include "base/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "base/TSHAObject.h"
#include "base/TextHelpers.h"

namespace {

constexpr size_t kSaltLength = 8;
// 8 salt digits, the "-" and 64 digest digits.
constexpr size_t kHashLength = 73;

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::string CryptoRandomHex(int count) {
  if (count <= 0) return "";
  std::vector<unsigned char> bytes(static_cast<size_t>(count));
  if (RAND_bytes(bytes.data(), count) != 1) throw std::runtime_error("The random source for salts and codes failed");
  return HexText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PasswordHashWithSalt(std::string_view password, std::string_view salt) {
  const std::string upperSalt = UpperAscii(salt);
  std::string text(password);
  text += upperSalt;
  // The second round hashes the hexadecimal text of the first, not its raw bytes, so letter case
  // in that text changes the result.
  return upperSalt + "-" + Sha256Text(Sha256Text(text));
}

// 4 random bytes give the 8 digits of kSaltLength.
std::string NewPasswordHash(std::string_view password) { return PasswordHashWithSalt(password, CryptoRandomHex(4)); }

bool IsPasswordHashShape(std::string_view hash) {
  if (hash.size() != kHashLength) return false;
  for (size_t i = 0; i < hash.size(); ++i) {
    if (i == kSaltLength) {
      if (hash[i] != '-') return false;
    } else if (HexDigitValue(hash[i]) < 0) {
      return false;
    }
  }
  return true;
}

bool PasswordMatchesHash(std::string_view password, std::string_view hash) {
  if (!IsPasswordHashShape(hash)) return false;
  const std::string expected = PasswordHashWithSalt(password, hash.substr(0, kSaltLength));
  const std::string stored = UpperAscii(hash);
  // The comparison reads 73 bytes from both texts; the shape test above guarantees them on the
  // stored side.
  return CRYPTO_memcmp(expected.data(), stored.data(), kHashLength) == 0;
}

bool FirstRoundMatchesHash(std::string_view firstRound, std::string_view hash) {
  if (!IsPasswordHashShape(hash)) return false;
  // Upper case restores the exact text that PasswordHashWithSalt feeds to its second round.
  const std::string expected = Sha256Text(UpperAscii(firstRound));
  const std::string stored = UpperAscii(hash.substr(kSaltLength + 1));
  return CRYPTO_memcmp(expected.data(), stored.data(), expected.size()) == 0;
}

bool SameHashDigest(std::string_view given, std::string_view hash) {
  if (!IsPasswordHashShape(hash)) return false;
  const size_t dash = given.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string digest = UpperAscii(given.substr(dash + 1));
  const std::string stored = UpperAscii(hash.substr(kSaltLength + 1));
  // The lengths are compared first because the given digest may have any length and CRYPTO_memcmp
  // reads stored.size() bytes of it.
  return digest.size() == stored.size() && CRYPTO_memcmp(digest.data(), stored.data(), stored.size()) == 0;
}
