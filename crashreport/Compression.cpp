#include "crashreport/Compression.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <limits>

#include "crashreport/TextTools.h"

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string& bytes, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (int64_t(1) << 32);
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// The file's last-write time as local DOS time (low word) and date (high word).
uint32_t DosDateTime(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01
  const uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

}  // namespace

uint32_t Crc32Raw(uint32_t crc, const void* data, size_t count) {
  // zlib's crc32 takes and returns the finished (complemented) form, and counts in uInt.
  uLong z = ~crc & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(data);
  while (count > 0) {
    const uInt chunk = count > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : static_cast<uInt>(count);
    z = crc32(z, p, chunk);
    p += chunk;
    count -= chunk;
  }
  return ~static_cast<uint32_t>(z);
}

uint32_t ZipCrc32(const void* data, size_t count) { return ~Crc32Raw(0xFFFFFFFFu, data, count); }

int64_t DeflateBuffer(const void* source, void* destination, size_t sourceLength, size_t destinationCapacity) {
  z_stream z{};
  // Level 2 is zlib's "fast" strategy with good length 4, lazy limit 5, nice length 16 and chain 8;
  // -15 bits: a raw stream with a 32 KiB window; memory level 8 gives the 16 KiB literal buffer and
  // a hash of 15 bits.
  if (deflateInit2(&z, 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = static_cast<uInt>(sourceLength);
  z.next_out = static_cast<Bytef*>(destination);
  z.avail_out = static_cast<uInt>(destinationCapacity);
  const int rc = deflate(&z, Z_FINISH);
  const int64_t written = static_cast<int64_t>(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? written : 0;
}

int64_t InflateBuffer(const void* source, void* destination, size_t sourceLength, size_t expectedLength) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = static_cast<uInt>(sourceLength);
  z.next_out = static_cast<Bytef*>(destination);
  z.avail_out = static_cast<uInt>(expectedLength);
  const int rc = inflate(&z, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == expectedLength;
  inflateEnd(&z);
  return ok ? static_cast<int64_t>(expectedLength) : 0;
}

std::string CompressBlob(const std::string& data, bool refuseWhenNotSmaller) {
  std::string blob(data.size() * 11 / 10 + 24, '\0');
  const int64_t length = static_cast<int32_t>(data.size());  // a 32-bit length, sign-extended
  std::memcpy(blob.data(), &length, 8);
  const uint32_t crc = ZipCrc32(data.data(), data.size());
  std::memcpy(blob.data() + 8, &crc, 4);
  const int64_t packed = DeflateBuffer(data.data(), blob.data() + 12, data.size(), blob.size() - 12);
  if (packed <= 0) return std::string();
  if (refuseWhenNotSmaller && 12 + static_cast<size_t>(packed) >= data.size()) return std::string();
  blob.resize(12 + static_cast<size_t>(packed));
  return blob;
}

std::string DecompressBlob(const std::string& blob) {
  if (blob.size() <= 12) return std::string();
  uint32_t length = 0, crc = 0;
  std::memcpy(&length, blob.data(), 4);
  std::memcpy(&crc, blob.data() + 8, 4);
  // Deflate packs at most 1032 bytes into one: a longer length is a damaged or foreign blob, refused
  // before a buffer of up to 4 GiB is made and filled for it.
  if (static_cast<uint64_t>(length) > (static_cast<uint64_t>(blob.size()) - 12 + 1) * 1032) return std::string();
  std::string data(length, '\0');
  const int64_t got = InflateBuffer(blob.data() + 12, data.data(), blob.size() - 12, length);
  if (got != static_cast<int64_t>(length) || length == 0) return std::string();
  if (ZipCrc32(data.data(), data.size()) != crc) return std::string();
  return data;
}

bool WriteZipArchive(const std::string& archiveFile, const std::vector<std::string>& files,
                     const std::vector<std::string>& archiveNames) {
  const int fd = ::open(archiveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string central;
  uint32_t offset = 0;
  uint16_t entries = 0;
  bool ok = true;
  for (size_t i = 0; ok && i < files.size(); ++i) {
    const std::string name = i < archiveNames.size() && !archiveNames[i].empty()
                                 ? archiveNames[i]
                                 : files[i].substr(files[i].find_last_of('/') + 1);
    std::string bytes;
    struct stat st;
    if (!ReadWhole(files[i], bytes, st)) continue;  // unreadable files are left out
    const uint32_t crc = ZipCrc32(bytes.data(), bytes.size());
    std::string packed(bytes.size() * 11 / 10 + 12, '\0');
    const int64_t n = DeflateBuffer(bytes.data(), packed.data(), bytes.size(), packed.size());
    if (n <= 0 && !bytes.empty()) continue;
    packed.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (bytes.empty()) packed = std::string("\x03\x00", 2);  // the raw deflate stream of nothing
    const uint32_t when = DosDateTime(st.st_mtime);
    std::string common;
    PutLe16(common, 20);      // version needed
    PutLe16(common, 0x0800);  // names in UTF-8
    PutLe16(common, 8);       // deflate
    PutLe16(common, when & 0xFFFF);
    PutLe16(common, when >> 16);
    PutLe32(common, crc);
    PutLe32(common, static_cast<uint32_t>(packed.size()));
    PutLe32(common, static_cast<uint32_t>(bytes.size()));
    PutLe16(common, static_cast<uint32_t>(name.size()));
    PutLe16(common, 0);  // extra field
    std::string local;
    PutLe32(local, 0x04034B50);
    local += common + name;
    ok = WriteAll(fd, local) && WriteAll(fd, packed);
    PutLe32(central, 0x02014B50);
    // Made by version 2.0 on Unix: the external attributes are the file's Unix mode (a reader
    // takes names from a FAT host as OEM text, UTF-8 flag or not).
    PutLe16(central, (3 << 8) | 20);
    central += common;
    PutLe16(central, 0);  // comment
    PutLe16(central, 0);  // disk
    PutLe16(central, 0);  // internal attributes
    PutLe32(central, static_cast<uint32_t>(st.st_mode) << 16);  // external: the file's mode, as unzip reads it
    PutLe32(central, offset);
    central += name;
    offset += static_cast<uint32_t>(local.size() + packed.size());
    ++entries;
  }
  if (ok && entries > 0) {
    std::string end;
    PutLe32(end, 0x06054B50);
    PutLe16(end, 0);
    PutLe16(end, 0);
    PutLe16(end, entries);
    PutLe16(end, entries);
    PutLe32(end, static_cast<uint32_t>(central.size()));
    PutLe32(end, offset);
    PutLe16(end, 0);
    ok = WriteAll(fd, central) && WriteAll(fd, end);
  }
  ok = ok && entries > 0;
  ::close(fd);
  if (!ok) ::unlink(archiveFile.c_str());
  return ok;
}
