/*
 * Carries the settings stream inside the program and turns it into a list of typed properties. The
 * assembler block embeds the bytes between two labels, and ProgramSettingsStream returns them as a
 * view. ParseSettingsResource checks the header, then uses StreamReader to take a key, a type byte
 * and a value in turn until the stream ends. Texts are converted to UTF-8 on the way where their
 * type calls for it.
 */
#include "crashreport/SettingsResource.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "crashreport/TIZESettings.h"

// The stream's bytes, pulled in by the assembler (the file's path comes from the build).
asm(".pushsection .rodata.cardhall_zubexcept, \"a\", @progbits\n"
    ".balign 16\n"
    ".globl cardhall_zubexcept_stream\n"
    ".hidden cardhall_zubexcept_stream\n"
    "cardhall_zubexcept_stream:\n"
    ".incbin \"" CARDHALL_SETTINGS_STREAM "\"\n"
    ".globl cardhall_zubexcept_stream_end\n"
    ".hidden cardhall_zubexcept_stream_end\n"
    "cardhall_zubexcept_stream_end:\n"
    ".byte 0\n"
    ".popsection\n");
// Declared as arrays so that the names stand for the labels' addresses; extern "C" keeps them
// spelled as in the assembler block.
extern "C" const char cardhall_zubexcept_stream[];
extern "C" const char cardhall_zubexcept_stream_end[];

namespace {

// Each name follows its length byte, 10 for "TZubExcept" and 9 for "zubExcept".
const char kStreamHeader[] = "TPF0\x0aTZubExcept\x09zubExcept";

// Reads little-endian values and texts, never past the end.
class StreamReader {
 public:
  explicit StreamReader(std::string_view data) : data_(data) {}
  bool Bytes(size_t n, std::string& out) {
    // Compares with what is left instead of adding n to at_, so a huge n cannot overflow. This
    // relies on at_ never passing the end.
    if (data_.size() - at_ < n) return false;
    out.assign(data_.data() + at_, n);
    at_ += n;
    return true;
  }
  // Takes widths of 1 to 8 bytes; 0 would shift by 64, which is undefined. The bytes 0x34 0x12
  // give 0x1234, and a single 0xFF is shifted up by 56 and back to give -1.
  bool Int(size_t n, int64_t& out) {
    std::string raw;
    if (!Bytes(n, raw)) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(raw[i])) << (8 * i);
    // Sign-extended from its width.
    const unsigned shift = static_cast<unsigned>(64 - 8 * n);
    out = static_cast<int64_t>(v << shift) >> shift;
    return true;
  }
  bool Byte(unsigned& out) {
    int64_t v;
    if (!Int(1, v)) return false;
    // Undoes the sign extension of Int, so 0xFF comes back as 255 and not as -1.
    out = static_cast<unsigned>(v) & 0xff;
    return true;
  }
  size_t Position() const { return at_; }
  // Does no check of its own: the caller must know that n bytes are there.
  void Skip(size_t n) { at_ += n; }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

// Splits the code point into groups of six bits behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC.
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A single-byte text of code page 1252 (the stream's texts) as UTF-8.
std::string SingleByteToUtf8(const std::string& text) {
  static const uint16_t k80to9F[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  // Only 0x80 to 0x9F need the table; the other bytes equal their code points.
  for (unsigned char ch : text) AppendUtf8(ch >= 0x80 && ch < 0xA0 ? k80to9F[ch - 0x80] : ch, out);
  return out;
}

// UTF-16 (little-endian bytes) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16BytesToUtf8(const std::string& bytes) {
  std::string out;
  // Steps by whole units, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
        // extra step over the low half comes on top of the loop's own.
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit, out);
  }
  return out;
}

}  // namespace

// The view points into the program's own read-only data, so it needs no freeing; the zero byte
// after the end label is not counted.
std::string_view ProgramSettingsStream() {
  return std::string_view(cardhall_zubexcept_stream, static_cast<size_t>(cardhall_zubexcept_stream_end - cardhall_zubexcept_stream));
}

bool ParseSettingsResource(std::string_view stream, std::deque<TZEProperty>& props, size_t& capacity, std::string* error) {
  capacity = 0;
  const size_t headerSize = sizeof kStreamHeader - 1;
  // A stream without the header is no error: the result is true, with capacity 0 and props
  // untouched.
  if (stream.size() < headerSize || std::memcmp(stream.data(), kStreamHeader, headerSize) != 0) return true;
  capacity = 147;
  size_t count = 0;
  StreamReader in(stream);
  in.Skip(headerSize);
  for (;;) {
    unsigned keyLength = 0;
    std::string key;
    // A key length of 0 marks the end of the list.
    if (!in.Byte(keyLength) || keyLength == 0 || !in.Bytes(keyLength, key)) break;
    unsigned type = 0;
    if (!in.Byte(type)) break;
    TZEProperty p;
    p.name = key;
    int64_t number = 0;
    std::string text;
    bool ok = true;
    switch (type) {
      case 2: case 3: case 4:
        ok = in.Int(type == 2 ? 1 : type == 3 ? 2 : 4, number);
        p.typ = TPropertyType::ptInteger;
        p.vInt = static_cast<int32_t>(number);
        break;
      case 8: case 9:
        // The type byte itself is the value here, so nothing more is read.
        p.typ = TPropertyType::ptBoolean;
        p.vBool = type == 9;
        break;
      case 6: case 7: case 12: case 20: {
        ok = type == 6 || type == 7 ? in.Int(1, number) : in.Int(4, number);
        ok = ok && number >= 0 && in.Bytes(static_cast<size_t>(type == 6 || type == 7 ? number & 0xff : number & 0xffffffff), text);
        p.typ = TPropertyType::ptString;
        // Types 7 and 20 are taken byte for byte, the other two are converted from the single-byte
        // code page.
        p.vStr = type == 7 || type == 20 ? text : SingleByteToUtf8(text);
        break;
      }
      case 18:
        // The count is in UTF-16 units, so 3 means 6 bytes; a negative one is refused before it
        // can become a huge size.
        ok = in.Int(4, number) && number >= 0 && in.Bytes(static_cast<size_t>(number & 0x7fffffff) * 2, text);
        p.typ = TPropertyType::ptString;
        p.vStr = Utf16BytesToUtf8(text);
        break;
      default: {
        char message[96];
        std::snprintf(message, sizeof message, "Internal error: Invalid settings resource ($%x).", type);
        if (error) *error = message;
        // Properties read before the unknown type stay in props.
        return false;
      }
    }
    if (!ok) break;  // a stream cut short ends like its end
    // Grows in steps of 20: the 148th property raises 147 to 167. Entries that were in props
    // before the call are not counted.
    if (count == capacity) capacity += 20;
    props.push_back(std::move(p));
    ++count;
  }
  return true;
}
