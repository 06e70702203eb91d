/*
 * Compresses a buffer to gzip in one pass, and reads two HTTP header values to tell whether a
 * client takes gzip and whether a type gains from it. The two predicates cut views out of their
 * argument, trim them and compare the pieces. They share no state with the compressor and do not
 * call it, so the caller has to ask them first.
 */
#include "base/Gzip.h"

#include <zlib.h>

#include <stdexcept>

#include "base/UnicodeText.h"

std::string GzipBytes(std::string_view data) {
  z_stream z{};
  // 15 window bits plus 16: the gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  // deflateBound gives the largest size these settings can produce, so one deflate call with
  // Z_FINISH has room to end. It must follow deflateInit2, whose settings it reads.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // The stream is released before rc is looked at, so the throw below does not leak zlib's
  // buffers.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
  return out;
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The quality of one coding entry ("gzip;q=0.5"): 1 without a q parameter, 0 for a q that is zero.
bool QualityAboveZero(std::string_view params) {
  size_t at = 0;
  while (at < params.size()) {
    size_t end = params.find(';', at);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view p = TrimBlanks(params.substr(at, end - at));
    const std::string_view rest = p.empty() ? p : TrimBlanks(p.substr(1));
    if (!p.empty() && (p[0] == 'q' || p[0] == 'Q') && !rest.empty() && rest[0] == '=') {
      const std::string_view value = TrimBlanks(rest.substr(1));
      // One digit from 1 to 9 is enough, without parsing a number: "0.001" is above zero, "0.000"
      // is not.
      for (char c : value)
        if (c >= '1' && c <= '9') return true;
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  bool star = false, gzip = false, gzipSeen = false;
  size_t at = 0;
  // at may equal the size: that reads a last, empty entry, which matches no coding, and end + 1
  // then ends the loop.
  while (at <= acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', at);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    const std::string_view entry = TrimBlanks(acceptEncoding.substr(at, end - at));
    const size_t semi = entry.find(';');
    const std::string_view coding = TrimBlanks(entry.substr(0, semi));
    const std::string_view params = semi == std::string_view::npos ? std::string_view() : entry.substr(semi + 1);
    if (SameText(coding, "gzip") || SameText(coding, "x-gzip")) {
      gzipSeen = true;
      gzip = gzip || QualityAboveZero(params);
    } else if (coding == "*") {
      star = QualityAboveZero(params);
    }
    at = end + 1;
  }
  // A "gzip" entry decides; "*" stands for the codings not named.
  return gzipSeen ? gzip : star;
}

bool IsCompressibleMime(std::string_view mime) {
  const std::string_view type = TrimBlanks(mime.substr(0, mime.find(';')));
  if (type.size() >= 5 && SameText(type.substr(0, 5), "text/")) return true;
  for (std::string_view t : {"application/javascript", "application/json", "application/manifest+json",
                             "application/xml", "image/svg+xml"})
    if (SameText(type, t)) return true;
  return false;
}
