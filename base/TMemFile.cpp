/*
 * Loads a whole disk file or built-in resource into memory once and settles its name, date, MIME
 * type and CRC-32, so later requests only read finished fields. Both constructors leave bytes_ as
 * a view of the content: of owned_ for disk files and handed-in bytes, or of what FindResource
 * supplied for a resource. The gzip form is made later, at the first request for it.
 */
#include "base/TMemFile.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/Crc32.h"
#include "base/Gzip.h"
#include "base/Resources.h"
#include "base/UnicodeText.h"
#include "platform/ShellFolders.h"

namespace {

constexpr const char* kOctetStream = "application/octet-stream";

}  // namespace

TMemFile::TMemFile(const std::string& path, bool rFile, const std::string& mime) {
  if (rFile) {
    if (!FindResource(path, bytes_)) throw std::runtime_error("Resource not found: " + path);
    source_ = "Resource";
    name_ = path;
    date_ = FileDateTime(platform::ExecutablePath());
    mime_ = mime.empty() ? kOctetStream : mime;
  } else {
    std::ifstream in(path, std::ios::binary);
    struct stat st {};
    // The regular-file test also refuses a directory, which an ifstream may open without
    // complaint.
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error("File not found: " + path);
    owned_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("File could not be read: " + path);
    // The view is set only once owned_ has its final content, because filling the string can move
    // its buffer.
    bytes_ = owned_;
    source_ = "File";
    size_t slash = path.find_last_of('/');
    // "/srv/www/logo.png" has its last slash at 8, so the name is the text from 9 on, "logo.png".
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    date_ = FileDateTime(path);
    mime_ = mime.empty() ? MimeTypeOfFile(name_) : mime;
  }
  crc_ = Crc32(bytes_);
}

TMemFile::TMemFile(std::string name, std::string bytes, TDateTime date, std::string mime)
    : owned_(std::move(bytes)), date_(date), mime_(std::move(mime)), name_(std::move(name)), source_("File") {
  // Taken from owned_, as the parameter was already moved from.
  bytes_ = owned_;
  if (mime_.empty()) mime_ = MimeTypeOfFile(name_);
  crc_ = Crc32(bytes_);
}

std::string_view TMemFile::Gzipped() const {
  // Threads that arrive together wait for the one doing the work. If it throws, the flag stays
  // unset and the next call tries again.
  std::call_once(gzipOnce_, [this] {
    // Below a few hundred bytes the headers cost more than compression saves; a very large file
    // (a disk file read for one request) goes as it is rather than hold the request up.
    if (bytes_.size() < 256 || bytes_.size() > 4 * 1024 * 1024 || !IsCompressibleMime(mime_)) return;
    std::string packed = GzipBytes(bytes_);
    if (packed.size() < bytes_.size()) gzipped_ = std::move(packed);
  });
  return gzipped_;
}

std::string MimeTypeOfFile(std::string_view fileName) {
  static const struct {
    std::string_view ext, mime;
  } kTypes[] = {
      {"png", "image/png"},        {"gif", "image/gif"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"webp", "image/webp"},      {"bmp", "image/bmp"},         {"ogg", "audio/ogg"},
      {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},         {"html", "text/html"},
      {"htm", "text/html"},        {"css", "text/css"},          {"js", "text/javascript"},
      {"json", "application/json"}, {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain"},       {"xml", "text/xml"},          {"pdf", "application/pdf"},
      {"zip", "application/zip"},  {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
  };
  size_t dot = fileName.find_last_of('.');
  size_t slash = fileName.find_last_of('/');
  // In "site.d/readme" the dot (4) comes before the slash (6), so it belongs to the directory and
  // the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kOctetStream;
  std::string_view ext = fileName.substr(dot + 1);
  for (const auto& t : kTypes)
    if (SameText(ext, t.ext)) return std::string(t.mime);
  return kOctetStream;
}

TDateTime FileDateTime(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  return UnixToLocalDateTime(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}
