#include <gtest/gtest.h>

#include "base/Crc32.h"
#include "base/TSHAObject.h"
#include "support/TempDir.h"

namespace {

TEST(Sha256, KnownVectors) {
  struct {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256Text(c.in), c.hex);
}

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
  // 55 bytes fit one padded block, 56 need a second; 64 fill one exactly.
  for (size_t len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 300}) {
    std::string part = text.substr(0, len);
    auto whole = Sha256Digest(part);
    for (size_t step : {1, 3, 7, 13, 64, 100}) {
      TSHAObject sha;
      for (size_t pos = 0; pos < part.size(); pos += step) sha.HashBuffer(std::string_view(part).substr(pos, step));
      EXPECT_EQ(sha.Total(), len);
      sha.FinalizeHash();
      EXPECT_EQ(sha.Hash, whole) << len << " in steps of " << step;
    }
  }
  TSHAObject spent;
  EXPECT_EQ(spent.Hash, (std::array<uint8_t, 32>{}));
  spent.FinalizeHash();
  EXPECT_THROW(spent.HashBuffer("x"), std::logic_error);
  EXPECT_THROW(spent.FinalizeHash(), std::logic_error);
}

TEST(Sha256, TextIsHashedAsUtf8) {
  // "é" is the two bytes C3 A9: the digest of those bytes, not of one Latin-1 byte.
  EXPECT_EQ(Sha256Text("\xC3\xA9"), Sha256Text(std::string("\xC3\xA9", 2)));
  EXPECT_NE(Sha256Text("\xC3\xA9"), Sha256Text("\xE9"));
  EXPECT_EQ(Sha256Text("abc").size(), 64u);
}

TEST(Crc32, KnownValuesAndIncrementalUse) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  uint32_t crc = 0xFFFFFFFFu;
  Crc32Update(crc, "12345", 5);
  Crc32Update(crc, "6789", 4);
  EXPECT_EQ(~crc, 0xCBF43926u);
}

TEST(Crc32, TextUsesTheLowByteOfEachUtf16Unit) {
  EXPECT_EQ(Crc32OfText("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32OfText("caf\xC3\xA9"), Crc32("caf\xE9"));  // é is the unit 00E9
  // Texts that differ only in the high bytes of their units collide.
  EXPECT_EQ(Crc32OfText("\xC4\x80"), Crc32OfText(std::string(1, '\0')));   // U+0100 -> 00
  EXPECT_EQ(Crc32OfText("\xC5\x81"), Crc32OfText("A"));                     // U+0141 -> 41
  // A character beyond the BMP is two UTF-16 units: D83C DCA1 -> 3C A1.
  EXPECT_EQ(Crc32OfText("\xF0\x9F\x82\xA1"), Crc32("\x3C\xA1"));
}

TEST(Crc32, FileCrc32) {
  TempDir dir;
  std::string path = dir.Path("f.bin");
  EXPECT_EQ(FileCrc32(""), 0u);
  EXPECT_EQ(FileCrc32(path), 0u);  // missing
  WriteFileBytes(path, "");
  EXPECT_EQ(FileCrc32(path), 0u);  // empty
  std::string big(200000, 'x');
  big += "123456789";
  WriteFileBytes(path, big);
  EXPECT_EQ(FileCrc32(path), Crc32(big));
  EXPECT_EQ(FileCrc32(dir.path()), 0u);  // a folder cannot be read
}

}  // namespace
