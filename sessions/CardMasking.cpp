/*
 * Derives a SHA-256 key text from seed plus salt in each call and exclusive-ors cards or a rank
 * with digits read from it; the same step done twice gives the value back.
 */
#include "sessions/CardMasking.h"

#include "base/TSHAObject.h"
#include "base/TextHelpers.h"

namespace {

// At most 8 digits fit; more would shift the first ones out.
uint32_t HexValue(const std::string& key, size_t first, size_t digits) {
  uint32_t value = 0;
  for (size_t i = first; i < first + digits; ++i) value = (value << 4) | static_cast<uint32_t>(HexDigitValue(key[i]));
  return value;
}

}  // namespace

std::array<std::string, 6> MaskCards(const std::string& Seed, const std::string& Salt, const std::array<int, 6>& Cards) {
  const std::string key = Sha256Text(Seed + Salt);
  std::array<std::string, 6> masked;
  for (size_t n = 0; n < 6; ++n) {
    // Key digits 3C turn card 5 into 39.
    const uint32_t byte = (static_cast<uint32_t>(Cards[n]) ^ HexValue(key, 2 * n, 2)) & 0xFF;
    masked[n] = Hex8Text(byte).substr(6);
  }
  return masked;
}

uint32_t MaskRank(const std::string& Seed, const std::string& Salt, uint32_t Rank) {
  return Rank ^ HexValue(Sha256Text(Seed + Salt), 0, 8);
}
