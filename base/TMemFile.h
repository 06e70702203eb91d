#pragma once
// A file the web sites serve from memory: a built-in resource or a disk file read whole, with
// its MIME type, date, size and CRC-32 (which doubles as its version stamp).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Clock.h"

class TMemFile {
 public:
  // rFile true: path names a built-in resource ("Resource"; the program file's date; MIME type
  // mime or "application/octet-stream"). rFile false: path is a disk file read whole ("File";
  // the file's date; mime or the type of its extension). A missing resource or file throws
  // std::runtime_error.
  TMemFile(const std::string& path, bool rFile, const std::string& mime = std::string());
  // A file whose bytes the caller read already (source "File").
  TMemFile(std::string name, std::string bytes, TDateTime date, std::string mime);
  TMemFile(const TMemFile&) = delete;
  TMemFile& operator=(const TMemFile&) = delete;

  uint32_t Crc() const { return crc_; }
  TDateTime Date() const { return date_; }
  const std::string& Mime() const { return mime_; }
  const uint8_t* Mem() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  std::string_view Bytes() const { return bytes_; }
  const std::string& Name() const { return name_; }
  size_t Size() const { return bytes_.size(); }
  const std::string& Source() const { return source_; }
  // The bytes in gzip form, made at the first call (any thread); empty when the type is not text
  // or compression would not make the file smaller.
  std::string_view Gzipped() const;

 private:
  std::string owned_;       // a disk file's bytes (a resource's stay where the program keeps them)
  std::string_view bytes_;
  uint32_t crc_ = 0;
  TDateTime date_ = 0;
  std::string mime_;
  std::string name_;
  std::string source_;
  mutable std::once_flag gzipOnce_;
  mutable std::string gzipped_;
};

// The MIME type registered for a file name's extension (any case); "application/octet-stream"
// when unknown.
std::string MimeTypeOfFile(std::string_view fileName);
// A file's modification time as a local TDateTime; 0 when unknown.
TDateTime FileDateTime(const std::string& path);
