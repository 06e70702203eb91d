// The string cipher (Blowfish's modes and the padding rule) and Base64, against the published
// vectors and RFC 4648.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "crashreport/Base64.h"
#include "crashreport/Blowfish.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct Vector {
  const char* key;
  const char* clear;
  const char* cipher;
};

// The published Blowfish test vectors (8-byte keys, and keys of growing length cut from one text).
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(Blowfish, TheStringModeEnciphersThePublishedVectorsBlockByBlockAndDeciphersThemBack) {
  for (const Vector& v : kVectors) {
    const std::string key = FromHex(v.key);
    // Two blocks: each is enciphered alone (ECB), with its halves big-endian.
    std::string text = FromHex(v.clear) + FromHex(v.clear);
    BlowfishRun(text, true, false, 0, 0, key);
    EXPECT_EQ(ToHex(text), std::string(v.cipher) + v.cipher) << v.key;
    BlowfishRun(text, false, false, 0, 0, key);
    EXPECT_EQ(ToHex(text), std::string(v.clear) + v.clear) << v.key;
  }
}

TEST(Blowfish, TheOldModeReadsEachBlockAsTwoLittleEndianWordsTheSecondOneLeft) {
  // Reading the words little-endian with the second word on the left is the standard block of the
  // block's bytes in reverse order.
  const std::string key = "an older key";
  const std::string clear = "0123456789abcdefXYZ";  // two blocks and three bytes left as they are
  std::string old = clear;
  OldEncipherStr(old, key);
  EXPECT_EQ(old.substr(16), "XYZ");
  for (size_t b = 0; b < 16; b += 8) {
    std::string block = clear.substr(b, 8);
    std::reverse(block.begin(), block.end());
    BlowfishRun(block, true, false, 0, 0, key);
    std::reverse(block.begin(), block.end());
    EXPECT_EQ(ToHex(old.substr(b, 8)), ToHex(block)) << "block " << b / 8;
  }
  OldDecipherStr(old, key);
  EXPECT_EQ(old, clear);
}

TEST(Blowfish, CounterModeXorsTheEncipheredCounterIncrementedBeforeEachBlock) {
  const std::string key = "counter key";
  // The start value's halves are stored little-endian, first half first: 01 00 00 00 00 00 00 FF.
  // The first block uses it plus one (a carry into the seventh byte), the second plus two.
  const uint32_t first = 1, second = 0xFF000000u;
  const std::string clear(20, 'p');
  std::string text = clear;
  BlowfishRun(text, true, false, first, second, key);
  const Blowfish bf(key);
  const uint32_t counters[2][2] = {{0x01000000u, 0x00000100u}, {0x01000000u, 0x00000101u}};
  for (int b = 0; b < 2; ++b) {
    uint32_t l = counters[b][0], r = counters[b][1];
    bf.EncryptBlock(l, r);
    std::string stream;
    for (uint32_t w : {l, r})
      for (int i = 0; i < 4; ++i) stream += static_cast<char>(w >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(text[b * 8 + i], static_cast<char>(clear[b * 8 + i] ^ stream[i])) << b;
  }
  EXPECT_EQ(text.substr(16), "pppp");
  // Enciphering and deciphering are the same operation.
  BlowfishRun(text, true, false, first, second, key);
  EXPECT_EQ(text, clear);
}

TEST(Blowfish, DecipherStrRemovesOnlyAWholePaddingRun) {
  const std::string key = "padding";
  struct Case {
    std::string tail;
    size_t removed;
  };
  const Case cases[] = {
      {std::string("\x03\x03\x03", 3), 3},
      {std::string("\x02\x03\x03", 3), 0},  // the run is shorter than its value
      {std::string("\x09", 1), 0},          // above 8
      {std::string("\x00", 1), 0},
      {std::string(8, '\x08'), 8},
  };
  for (const Case& c : cases) {
    const std::string clear = std::string(16 - c.tail.size(), 'a') + c.tail;
    std::string text = clear;
    BlowfishRun(text, true, false, 0, 0, key);  // the enciphering side, without padding of its own
    DecipherStr(text, key);
    EXPECT_EQ(text, clear.substr(0, clear.size() - c.removed)) << ToHex(c.tail);
  }
  // A 12-byte text: the first 8 bytes are deciphered, the last 4 (ending in 3, 3, 3) stay and are
  // taken as padding.
  std::string twelve = "12345678" + std::string("z\x03\x03\x03", 4);
  std::string expected = twelve.substr(0, 8);
  BlowfishRun(expected, false, false, 0, 0, key);
  DecipherStr(twelve, key);
  EXPECT_EQ(ToHex(twelve), ToHex(expected + "z"));
  std::string empty;
  DecipherStr(empty, key);
  EXPECT_TRUE(empty.empty());
}

TEST(Blowfish, EncipherStrPadsSoThatDecipherStrGivesEveryLengthBack) {
  for (uint32_t half : {0u, 77u})
    for (size_t n = 0; n <= 17; ++n) {
      const std::string clear(n, static_cast<char>('A' + n));
      std::string text = clear;
      EncipherStr(text, "k", half, half);
      EXPECT_EQ(text.size() % 8, 0u);
      EXPECT_GT(text.size(), n);
      DecipherStr(text, "k", half, half);
      EXPECT_EQ(text, clear) << n << " " << half;
    }
}

TEST(Base64, EncodingFollowsRfc4648ForEveryLengthAndDecodingGivesTheBytesBack) {
  // RFC 4648's own test vectors.
  const std::pair<const char*, const char*> rfc[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                     {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : rfc) {
    EXPECT_EQ(Base64EncodeStr(plain), coded);
    EXPECT_EQ(Base64DecodeStr(coded), plain);
  }
  // Every byte value, at every length up to 300: the alphabet's last two letters and no breaks.
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const std::string coded = Base64EncodeBuf(bytes.data(), n);
    EXPECT_EQ(coded.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    ASSERT_EQ(Base64DecodeStr(coded), bytes.substr(0, n)) << n;
  }
  EXPECT_EQ(Base64EncodeStr("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64, DecodingRefusesBrokenLengthsAndEndsAtTheFirstCharacterOutsideTheAlphabet) {
  EXPECT_EQ(Base64DecodeStr("Zm9"), "");
  EXPECT_EQ(Base64DecodeStr("Zm9vY"), "");
  EXPECT_EQ(Base64DecodeStr("Zg=="), "f");
  EXPECT_EQ(Base64DecodeStr("Zm8="), "fo");
  // The rest after the first "=" (or any other stranger) is ignored.
  EXPECT_EQ(Base64DecodeStr("Zm8=Zm9v"), "fo");
  EXPECT_EQ(Base64DecodeStr("Zm9v*m9v"), "foo");
  EXPECT_EQ(Base64DecodeStr("Zm9vY*9v"), "foo");
}

}  // namespace
