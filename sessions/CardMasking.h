#pragma once
// Hiding a player's hole cards and hand values on the way to his own client. The key is the
// upper-case hexadecimal SHA-256 of the session's seed (which only that client also holds)
// followed by a fresh salt sent with the packet; the client rebuilds the key and undoes the
// exclusive or. The vectors in resources/protocol/masking_vectors.json pin both sides.
#include <array>
#include <cstdint>
#include <string>

// The value of "no qualifying low", sent as 0 (none) before masking.
inline constexpr uint32_t kNoLowRank = 16777215;

// Card N (1 to 6) exclusive-ored with the byte of the key's hexadecimal digits 2N-1 and 2N, as
// exactly two upper-case hexadecimal digits (a card code 0 is masked like any other).
std::array<std::string, 6> MaskCards(const std::string& Seed, const std::string& Salt, const std::array<int, 6>& Cards);
// The value exclusive-ored with the key's first 8 hexadecimal digits read as a 32-bit number.
uint32_t MaskRank(const std::string& Seed, const std::string& Salt, uint32_t Rank);
