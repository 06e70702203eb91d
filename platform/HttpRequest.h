#pragma once
// A strict HTTP/1.1 request reader: the head is scanned as it arrives (line lengths, line ends,
// header count and size are checked on every new byte, so nothing waits for a limit to be read
// past) and parsed once whole. Every refusal carries the status to answer with: 400 malformed,
// 413 body too large, 414 request line too long, 417 unknown expectation, 431 header lines too
// long or too many, 501 method or transfer coding not implemented, 505 other HTTP version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Utf8.h"

namespace platform {

struct HttpLimits {
  size_t MaxRequestLine = 8192;
  size_t MaxHeaderLine = 8192;
  size_t MaxHeaderCount = 100;
  size_t MaxHeadBytes = 32768;            // request line, header lines and the blank line
  size_t MaxBody = 16 * 1024 * 1024;
};

class HttpRequest {
 public:
  std::string Method;    // "GET", "HEAD" or "POST"
  std::string Target;    // the request target as sent
  std::string Path;      // its path, still percent-encoded
  std::string Document;  // the path decoded: starts with "/", valid UTF-8, no NUL, no ".." segment
  std::string Query;     // the text after "?", as sent (may be empty)
  int VersionMinor = 1;  // HTTP/1.VersionMinor
  std::vector<std::pair<std::string, std::string>> Headers;  // in order, values trimmed
  uint64_t ContentLength = 0;
  std::string Body;
  bool KeepAlive = true;        // what the client asked for
  bool ExpectContinue = false;  // "Expect: 100-continue"

  // The first header of that name (any case), or nullptr.
  const std::string* FindHeader(std::string_view name) const;
  std::string Header(std::string_view name) const;
  // The Host header, or the authority of an absolute request target.
  std::string Host() const;
  // The query, and a form body, joined by "&": the text the request's parameters are read from.
  std::string UnparsedParams() const;

  void Clear();

 private:
  friend int ParseHttpRequestLine(std::string_view, HttpRequest&);
  std::string authority_;
};

// Finds where a request head ends while its bytes arrive. Scan() is given the whole input so
// far each time (a longer text with the same start) and looks only at the new bytes. A byte that
// no request may hold (a control character other than a tab in a header line or a CR before the
// LF, DEL, a byte outside ASCII in the request line) is refused with 400 as soon as it arrives.
class HttpHeadScanner {
 public:
  enum class State { NeedMore, Done, Error };
  explicit HttpHeadScanner(const HttpLimits& limits) : limits_(limits) {}
  State Scan(std::string_view data);
  size_t HeadSize() const { return headSize_; }
  int ErrorStatus() const { return status_; }
  void Reset();

 private:
  HttpLimits limits_;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  size_t headerLines_ = 0;
  size_t leadingBlank_ = 0;
  bool requestLineSeen_ = false;
  size_t headSize_ = 0;
  int status_ = 0;
};

// Parses a request line (without its line end) into the method, target, path, document, query and
// version of req. Returns 0 when it is sound, else the HTTP status to refuse it with.
int ParseHttpRequestLine(std::string_view line, HttpRequest& req);

// Parses a whole head (as HttpHeadScanner delimited it) into req. Returns 0 when the request is
// sound, else the HTTP status to refuse it with.
int ParseHttpRequestHead(std::string_view head, const HttpLimits& limits, HttpRequest& req);

// Parses one whole request (head and Content-Length body) from a byte string, as the server does
// from a connection. Returns 0 with *consumed set, -1 when more bytes are needed, or a status.
int ParseHttpRequest(std::string_view data, const HttpLimits& limits, HttpRequest& req, size_t* consumed);

// ASCII letters compared without regard to case (header names, tokens).
bool SameAsciiText(std::string_view a, std::string_view b);
// The standard reason phrase of a status ("Not Found"), or "Unknown".
const char* HttpReasonPhrase(int status);

}  // namespace platform
