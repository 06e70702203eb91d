#pragma once
// The reflected CRC-32 of ISO-HDLC / IEEE 802.3 (polynomial 0xEDB88320), the version stamp of
// every file the web sites hold in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Runs the CRC over count bytes; the caller starts from 0xFFFFFFFF and complements at the end.
void Crc32Update(uint32_t& crc, const void* data, size_t count);
// The finished CRC-32 of a block ("123456789" gives 0xCBF43926).
uint32_t Crc32(const void* data, size_t count);
inline uint32_t Crc32(std::string_view bytes) { return Crc32(bytes.data(), bytes.size()); }
// The CRC-32 over the low byte of each UTF-16 code unit of the text (not over its UTF-8 bytes).
uint32_t Crc32OfText(std::string_view text);
// The CRC-32 of a file's bytes; 0 for an empty name, a missing or unreadable file, and an empty file.
uint32_t FileCrc32(const std::string& fileName);
