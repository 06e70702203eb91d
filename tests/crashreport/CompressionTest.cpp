// Compressed blobs and the ZIP writer: blobs refuse every damage, and archives are read by
// Debian's unzip as they were meant.
#include "crashreport/Compression.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// The standard fixes the sequence of mt19937 for a given seed, so each run tests the same bytes.
// Just the low eight bits of each number are kept.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Runs a shell command and gives its standard output; the exit status goes to status.
std::string Shell(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and returns a wait status, not the exit code. A command ended by
  // a signal has no exit code and gives -1, as does a failed popen.
  const int rc = ::pclose(p);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// memcpy allows any offset, aligned or not. It takes the machine's own byte order, so the result
// is the little-endian value on a little-endian machine; at + 4 must not pass the end of s.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
uint16_t Le16(const std::string& s, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

TEST(Crc32, TheCheckValueAndARunningValueAgreeWithZlib) {
  EXPECT_EQ(ZipCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ZipCrc32("", 0), 0u);
  const std::string data = RandomBytes(100000, 3);
  uint32_t running = 0xFFFFFFFFu;
  // Crc32Raw carries the register without the final inversion, so the caller starts with all ones
  // and inverts at the end. The 100000 bytes go in as 128 pieces of 777 and a last one of 544.
  for (size_t at = 0; at < data.size(); at += 777) running = Crc32Raw(running, data.data() + at, std::min<size_t>(777, data.size() - at));
  EXPECT_EQ(~running, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
}

TEST(CompressedBlob, RoundTripsAndIsARawDeflateStreamBehindLengthAndCrc) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 17) + " of the report\r\n";
  for (const std::string& data : {text, RandomBytes(5000, 1), std::string("x")}) {
    const std::string blob = CompressBlob(data, false);
    // Eight bytes of length and four of CRC stand before the stream, so a blob of 12 bytes would
    // hold no data.
    ASSERT_GT(blob.size(), 12u);
    uint64_t length = 0;
    std::memcpy(&length, blob.data(), 8);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(Le32(blob, 8), ZipCrc32(data.data(), data.size()));
    // zlib's own raw inflate reads the rest.
    std::string plain(data.size(), '\0');
    z_stream z{};
    // Negative window bits tell zlib to expect a bare deflate stream, without its own header and
    // checksum; 15 stands for the 32 KB window.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blob.data() + 12));
    z.avail_in = static_cast<uInt>(blob.size() - 12);
    z.next_out = reinterpret_cast<Bytef*>(plain.data());
    z.avail_out = static_cast<uInt>(plain.size());
    // The output buffer has exactly the original size, so Z_STREAM_END also shows that the stream
    // yields no more than that.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_EQ(plain, data);
    EXPECT_EQ(DecompressBlob(blob), data);
  }
  EXPECT_LT(CompressBlob(text, true).size(), text.size() / 10);
}

TEST(CompressedBlob, RefusesWhatDoesNotShrinkAndEveryDamage) {
  const std::string random = RandomBytes(10, 7);
  // Ten random bytes cannot shrink below their size with a 12-byte header in front. With true the
  // result is then empty; with false the larger blob is returned and can still be read.
  EXPECT_EQ(CompressBlob(random, true), "");
  const std::string kept = CompressBlob(random, false);
  EXPECT_GE(kept.size(), 12u + 10u);
  EXPECT_EQ(DecompressBlob(kept), random);

  const std::string data(3000, 'q');
  const std::string good = CompressBlob(data, true);
  ASSERT_EQ(DecompressBlob(good), data);
  std::string crc = good;
  // Byte 8 is the first of the CRC, so the length and the stream stay intact and the checksum
  // alone can give the damage away.
  crc[8] ^= 1;
  EXPECT_EQ(DecompressBlob(crc), "");
  std::string longer = good;
  const uint32_t oneMore = static_cast<uint32_t>(data.size() + 1);
  // Overwrites the low half of the 8-byte length and leaves the high half zero: the blob now
  // claims 3001 bytes where the stream gives 3000.
  std::memcpy(longer.data(), &oneMore, 4);
  EXPECT_EQ(DecompressBlob(longer), "");
  EXPECT_EQ(DecompressBlob(good.substr(0, good.size() - 1)), "");
  EXPECT_EQ(DecompressBlob(good + "x"), "");  // source left over
  EXPECT_EQ(DecompressBlob(good.substr(0, 12)), "");
  EXPECT_EQ(DecompressBlob(""), "");
  // A length that no deflate stream of the blob's size could reach is refused without a buffer of
  // that size; the most a stream can pack still comes back.
  std::string huge = good;
  const uint32_t most = 0xFFFFFFF0u;
  std::memcpy(huge.data(), &most, 4);
  EXPECT_EQ(DecompressBlob(huge), "");
  // Four megabytes of zeros come close to deflate's highest ratio, about 1032 to 1, so a limit on
  // the claimed length that is set too tight would refuse this blob.
  const std::string zeros(4 << 20, '\0');
  const std::string packed = CompressBlob(zeros, true);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(DecompressBlob(packed), zeros);
}

// GoogleTest creates a new fixture object for each test, so every test works in a TempDir object
// of its own.
class ZipArchive : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
};

TEST_F(ZipArchive, UnzipListsTestsAndExtractsEveryFileUnderItsName) {
  std::string report;
  for (int i = 0; i < 500; ++i) report += "Exception report line " + std::to_string(i) + "\r\n";
  const std::string big = RandomBytes(300000, 5);
  const std::vector<std::string> files = {File("bugreport.txt", report), File("dump.bin", big), File("empty.txt", "")};
  const std::string zip = dir_.Path("out.zip");
  // The names go with the files by position. An empty name, or none because the list is shorter,
  // leaves the file its own: the first and third keep theirs, while dump.bin is stored under the
  // name with umlauts.
  ASSERT_TRUE(WriteZipArchive(zip, files, {"", "Grüße/Ärger.bin"}));

  int status = 0;
  // The UTF-8 locale lets unzip print the umlauts as they are stored, so that its output can be
  // compared byte for byte.
  const std::string test = Shell("LC_ALL=C.UTF-8 unzip -t '" + zip + "' 2>&1", status);
  EXPECT_EQ(status, 0) << test;
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  const std::string list = Shell("LC_ALL=C.UTF-8 unzip -Z1 '" + zip + "' 2>&1", status);
  EXPECT_EQ(list, "bugreport.txt\nGrüße/Ärger.bin\nempty.txt\n");
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -p '" + zip + "' bugreport.txt", status), report);
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -p '" + zip + "' 'Grüße/Ärger.bin'", status), big);
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -p '" + zip + "' empty.txt", status), "");

  // The layout: UTF-8 names flagged, deflate, and the end record counting the entries.
  const std::string bytes = ReadFileBytes(zip);
  EXPECT_EQ(Le32(bytes, 0), 0x04034B50u);
  EXPECT_EQ(Le16(bytes, 4), 20);
  EXPECT_EQ(Le16(bytes, 6), 0x0800);
  EXPECT_EQ(Le16(bytes, 8), 8);
  // The end record is 22 bytes and holds the central directory's offset at 16, which is 6 bytes
  // before the end of the file. The first central header has its "made by" field 4 bytes in.
  EXPECT_EQ(Le16(bytes, Le32(bytes, bytes.size() - 6) + 4), (3 << 8) | 20);  // made by: 2.0 on Unix
  const size_t end = bytes.size() - 22;
  EXPECT_EQ(Le32(bytes, end), 0x06054B50u);
  EXPECT_EQ(Le16(bytes, end + 8), 3);
  EXPECT_EQ(Le16(bytes, end + 10), 3);
  const uint32_t centralSize = Le32(bytes, end + 12), centralAt = Le32(bytes, end + 16);
  EXPECT_EQ(centralAt + centralSize, end);
  // A central header has 46 fixed bytes and then the name. strlen counts the UTF-8 bytes, two for
  // each umlaut, and an extra field or comment would make the sum too small.
  EXPECT_EQ(centralSize, 3 * 46 + std::strlen("bugreport.txt") + std::strlen("Grüße/Ärger.bin") + std::strlen("empty.txt"));
}

TEST_F(ZipArchive, MissingFilesAreLeftOutAndAnArchiveWithoutEntriesIsRemoved) {
  const std::string zip = dir_.Path("out.zip");
  // One readable file is enough for success, even when a missing one comes before it.
  ASSERT_TRUE(WriteZipArchive(zip, {dir_.Path("missing.txt"), File("present.txt", "here")}));
  int status = 0;
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -Z1 '" + zip + "' 2>&1", status), "present.txt\n");
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 unzip -p '" + zip + "' present.txt", status), "here");

  const std::string none = dir_.Path("none.zip");
  // A folder gives no entry either, so nothing is left to store and the call reports failure.
  EXPECT_FALSE(WriteZipArchive(none, {dir_.Path("missing.txt"), dir_.path()}));
  EXPECT_FALSE(PathExists(none));
  EXPECT_FALSE(WriteZipArchive(dir_.Path("no/such/folder.zip"), {File("a.txt", "a")}));
}

}  // namespace
