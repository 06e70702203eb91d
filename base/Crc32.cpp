/*
 * Hands the CRC arithmetic to the compression unit; files run through it in 64 KB pieces, so their
 * size costs no memory.
 */
#include "base/Crc32.h"

#include <fstream>

#include "base/UnicodeText.h"
#include "crashreport/Compression.h"

void Crc32Update(uint32_t& crc, const void* data, size_t count) { crc = Crc32Raw(crc, data, count); }

uint32_t Crc32(const void* data, size_t count) { return ZipCrc32(data, count); }

uint32_t Crc32OfText(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::string low(units.size(), '\0');
  // U+0141 is summed as 0x41, the same as "A".
  for (size_t i = 0; i < units.size(); ++i) low[i] = static_cast<char>(units[i] & 0xFF);
  return Crc32(low);
}

uint32_t FileCrc32(const std::string& fileName) {
  if (fileName.empty()) return 0;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  char buf[65536];
  size_t total = 0;
  while (in) {
    in.read(buf, sizeof buf);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    Crc32Update(crc, buf, static_cast<size_t>(got));
    total += static_cast<size_t>(got);
  }
  // A read error ends the loop just as the file's end does; without this test the sum of a part
  // would be returned.
  if (in.bad()) return 0;
  return total == 0 ? 0 : ~crc;
}
