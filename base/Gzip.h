#pragma once
// Compression of what the web sites send: gzip (zlib's deflate with the gzip wrapper) for the
// text files and pages, when the client says it takes it.
#include <string>
#include <string_view>

// The bytes in the gzip format, at the best compression (files are compressed once, when loaded).
std::string GzipBytes(std::string_view data);
// True when an Accept-Encoding header value takes "gzip" (or "*") with a quality above 0.
bool AcceptsGzip(std::string_view acceptEncoding);
// The types worth compressing: text, scripts, style sheets, JSON, manifests, XML and SVG.
bool IsCompressibleMime(std::string_view mime);
