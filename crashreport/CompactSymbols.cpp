/*
 * Turns a symbol table into a compact binary text and back. Exporting writes segments, publics and
 * lines into one stream, compresses and enciphers it and puts a plain header in front; importing
 * undoes these steps in reverse and adds the rows to the map. Both sides derive the cipher key
 * from the payload length, which the header carries, and both must walk the stream's fields in the
 * same order, because it holds no field tags.
 */
#include "crashreport/CompactSymbols.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "crashreport/Blowfish.h"
#include "crashreport/Compression.h"
#include "crashreport/TextTools.h"
#include "crashreport/TMapFile.h"

namespace {

constexpr char kFixedText[14] = {'C', 'a', 'r', 'd', 'h', 'a', 'l', 'l', 'S', 'y', 'm', 'b', 'o', 'l'};
// 14 bytes of text, then length and version (8), date and time (4), CRC and flags (8) make 34. The
// older header stops after the version: 14 + 8 = 22.
constexpr size_t kHeaderSize = 34;
constexpr size_t kOldHeaderSize = 22;

// The cipher key is made when it is needed, from the payload's length and a fixed six-letter text.
std::string PayloadKey(size_t payloadLength) {
  const char letters[] = {'V', 'e', 'r', 'm', 'i', 'l'};
  std::string key;
  uint32_t mix = static_cast<uint32_t>(payloadLength) * 2654435761u;
  // mix carries over from round to round, so the 18 key bytes are not just six bytes repeated. Any
  // change to this arithmetic makes existing files unreadable.
  for (int round = 0; round < 3; ++round)
    for (char c : letters) {
      mix = mix * 31 + static_cast<unsigned char>(c);
      key += static_cast<char>(c ^ static_cast<char>(mix >> 24));
    }
  return key;
}

// Reads a string from front to back. A read past the end clears ok, which no later read sets
// again, so the loops test it once per row. The string is held by reference and must outlive the
// reader.
struct Reader {
  const std::string& s;
  size_t pos = 0;
  bool ok = true;
  uint32_t U32() {
    if (pos + 4 > s.size()) {
      ok = false;
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, s.data() + pos, 4);
    pos += 4;
    return v;
  }
  int32_t Packed() {
    if (pos >= s.size()) {
      ok = false;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[pos++]);
    // The cast restores the sign: 0xF0 gives -16.
    if (b != 0x80) return static_cast<int8_t>(b);
    return static_cast<int32_t>(U32());
  }
  std::string Str() {
    if (pos >= s.size()) {
      ok = false;
      return std::string();
    }
    const size_t n = static_cast<unsigned char>(s[pos++]);
    if (pos + n > s.size()) {
      ok = false;
      return std::string();
    }
    std::string v = s.substr(pos, n);
    pos += n;
    return v;
  }
};

}  // namespace

// -128 takes the long form, since its single byte would be the 0x80 marker. So 127 takes one byte
// and 128 takes five.
void PutPackedInt(std::string& out, int32_t value) {
  if (value >= -127 && value <= 127) {
    out += static_cast<char>(static_cast<int8_t>(value));
    return;
  }
  out += static_cast<char>(0x80);
  PutLe32(out, static_cast<uint32_t>(value));
}

// The length is stored in one byte, hence the cut at 255 bytes.
void PutPackedString(std::string& out, const std::string& text) {
  std::string cut = text.substr(0, 255);
  out += static_cast<char>(cut.size());
  out += cut;
}

std::string ExportCompactSymbols(const TMapFile& map, bool minDebugInfoOnly) {
  if (!map.Valid()) return std::string();
  std::string stream;
  PutLe32(stream, static_cast<uint32_t>(map.Segments().size()));
  for (const TMfSegment& s : map.Segments()) {
    PutLe32(stream, static_cast<uint32_t>(s.StartAddress));
    PutLe32(stream, s.Length);
    if (minDebugInfoOnly) stream += static_cast<char>(s.LineNumbers ? 1 : 0);
    else PutPackedString(stream, s.Unit_);
  }
  PutLe32(stream, static_cast<uint32_t>(map.Publics().size()));
  uint64_t previous = 0;
  for (size_t i = 0; i < map.Publics().size(); ++i) {
    const TMfPublic& p = map.Publics()[i];
    if (!minDebugInfoOnly) PutPackedString(stream, p.Name);
    // The first address is stored whole, later ones as the step from the one before: 0x1000
    // followed by 0x1040 takes four bytes, then the single byte 0x40.
    if (i == 0) PutLe32(stream, static_cast<uint32_t>(p.Address));
    else PutPackedInt(stream, static_cast<int32_t>(p.Address - previous));
    previous = p.Address;
  }
  // The minimal form still writes a line count, zero, because the importer reads one in either
  // form.
  const std::vector<TMfLine> lines = minDebugInfoOnly ? std::vector<TMfLine>() : map.AllLines();
  PutLe32(stream, static_cast<uint32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      PutLe32(stream, static_cast<uint32_t>(lines[0].Line));
      PutLe32(stream, static_cast<uint32_t>(lines[0].Address));
    } else {
      PutPackedInt(stream, lines[i].Line - lines[i - 1].Line);
      PutPackedInt(stream, static_cast<int32_t>(lines[i].Address - lines[i - 1].Address));
    }
  }
  std::string payload = CompressBlob(stream, false);
  if (payload.empty()) return std::string();
  uint32_t crc = 0;
  // The blob has its CRC-32 after the 8-byte length. It must be copied now, before enciphering
  // overwrites it.
  std::memcpy(&crc, payload.data() + 8, 4);
  // The padding of the cipher makes the length a multiple of 8: known before the key is made.
  const size_t payloadLength = (payload.size() / 8 + 1) * 8;
  // The importer makes its key from the length in the header, so the length computed above must
  // equal the enciphered size: 20 bytes become 24, and 24 become 32.
  EncipherStr(payload, PayloadKey(payloadLength));
  std::string out(kFixedText, sizeof kFixedText);
  PutLe32(out, static_cast<uint32_t>(payload.size()));
  PutLe32(out, 3);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // DOS dates count from 1980 and tm_year from 1900, hence the 80: 5 March 2024 gives 44, 3 and 5,
  // packed as 0x5865. Seconds are kept in steps of two.
  PutLe16(out, static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday));
  PutLe16(out, static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)));
  PutLe32(out, crc);
  PutLe32(out, minDebugInfoOnly ? 1 : 0);
  out += payload;
  while (out.size() % 4) out += '\0';
  return out;
}

// When this returns false, the map may already hold rows read before the failure.
bool ImportCompactSymbols(const std::string& text, TMapFile& map) {
  if (text.size() <= sizeof kFixedText + 8 || std::memcmp(text.data(), kFixedText, sizeof kFixedText) != 0)
    return false;
  Reader head{text, sizeof kFixedText};
  const uint32_t length = head.U32();
  const uint32_t version = head.U32();
  if (version != 2 && version != 3) return false;
  const size_t start = version == 3 ? kHeaderSize : kOldHeaderSize;
  if (start + length > text.size()) return false;
  std::string payload = text.substr(start, length);
  DecipherStr(payload, PayloadKey(length));
  const std::string stream = DecompressBlob(payload);
  if (stream.empty()) return false;
  Reader r{stream};
  const uint32_t segments = r.U32();
  // The flags start at byte 30 of the version 3 header; the length check above has made sure that
  // byte exists. Version 2 has no flags and is read as the full form.
  const bool minimal = version == 3 && (static_cast<unsigned char>(text[30]) & 1);
  for (uint32_t i = 0; r.ok && i < segments; ++i) {
    TMfSegment s;
    s.StartAddress = r.U32();
    s.Length = r.U32();
    if (minimal) {
      s.LineNumbers = r.pos < stream.size() && stream[r.pos++] != 0;
      s.Unit_ = "segment%" + std::to_string(i);
    } else {
      s.Unit_ = r.Str();
      s.LineNumbers = true;
    }
    map.AddSegment(std::move(s));
  }
  const uint32_t publics = r.U32();
  uint64_t address = 0;
  for (uint32_t i = 0; r.ok && i < publics; ++i) {
    TMfPublic p;
    p.Name = minimal ? "public%" + std::to_string(i) : r.Str();
    // A negative step is widened with its sign, so the unsigned sum wraps to the lower address:
    // 0x1000 and -16 give 0xFF0.
    address = i == 0 ? r.U32() : address + static_cast<uint64_t>(static_cast<int64_t>(r.Packed()));
    p.Address = address;
    map.AddPublic(std::move(p));
  }
  const uint32_t lines = r.U32();
  int32_t line = 0;
  uint64_t lineAddress = 0;
  for (uint32_t i = 0; r.ok && i < lines; ++i) {
    if (i == 0) {
      line = static_cast<int32_t>(r.U32());
      lineAddress = r.U32();
    } else {
      line += r.Packed();
      lineAddress += static_cast<uint64_t>(static_cast<int64_t>(r.Packed()));
    }
    map.AddLine(TMfLine{line, lineAddress});
  }
  return r.ok;
}

// A missing file and an empty one look the same to the caller; ImportCompactSymbols refuses the
// empty text.
std::string ReadCompactFileBeside(const std::string& modulePath) {
  std::ifstream in(modulePath + ".zub", std::ios::binary);
  if (!in) return std::string();
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
