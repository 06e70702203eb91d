#pragma once
// The library's compression: raw deflate and inflate with zlib's engines (fixed parameters:
// level 2, 32 KiB window, no zlib or gzip wrapper), the compressed blob (its length, CRC-32 and
// the raw deflate data) and the ZIP writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bare CRC-32 table update (reflected polynomial 0xEDB88320) from a running value, without
// the initial and final inversion; the ZIP CRC-32 is ~Crc32Raw(0xFFFFFFFF, ...).
uint32_t Crc32Raw(uint32_t crc, const void* data, size_t count);
// The ZIP CRC-32 of a block.
uint32_t ZipCrc32(const void* data, size_t count);

// Raw deflate of source into destination: the length written, 0 or less when it failed or did not
// fit.
int64_t DeflateBuffer(const void* source, void* destination, size_t sourceLength, size_t destinationCapacity);
// Raw inflate: the number of bytes produced, which equals expectedLength; 0 on any failure
// (a stream that does not end, source left over, or another length).
int64_t InflateBuffer(const void* source, void* destination, size_t sourceLength, size_t expectedLength);

// The blob: 8-byte length, 4-byte CRC-32, raw deflate data. Empty when deflating fails or, with
// refuseWhenNotSmaller, when the blob would not be smaller than the data.
std::string CompressBlob(const std::string& data, bool refuseWhenNotSmaller);
// The data of a blob; empty for any failure (short blob, bad stream, wrong length or CRC-32).
std::string DecompressBlob(const std::string& blob);

// Writes a ZIP archive of the files (deflated, names in UTF-8 with flag 0x0800): each stored under
// the name of the same index in archiveNames when there is one, else its file name. Files that
// cannot be read are left out; an archive without entries, or any write error, leaves no archive
// and gives false.
bool WriteZipArchive(const std::string& archiveFile, const std::vector<std::string>& files,
                     const std::vector<std::string>& archiveNames = {});
