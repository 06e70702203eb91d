/*
 * Reads HTTP requests in two stages: a resumable scanner finds the end of the head while bytes
 * arrive, then a parser splits that head into a request object and decides how the body is framed
 * and whether the connection may stay open. The scanner keeps its position between calls, so its
 * input must keep the same start until it is reset. The parser works on views of the head and
 * copies what it keeps into the request. ParseHttpRequest runs both stages over one string and
 * adds the body.
 */
#include "platform/HttpRequest.h"

#include <cstring>

namespace platform {

namespace {

bool IsTchar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // strchr also finds the terminating NUL of its list, so NUL has to be ruled out first.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!IsTchar(c)) return false;
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameAsciiText(s.substr(0, prefix.size()), prefix);
}

// Narrows the view without copying, so the result lives only as long as the text behind s.
std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The decoded path, or false when it holds a bad escape.
bool PercentDecode(std::string_view in, std::string* out) {
  // One pass, so an escape that yields "%" is not decoded again: "%2541" becomes "%41". A "+"
  // stays a "+".
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    // Both hex digits must be present: "%4" at the end of the text is refused.
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// A ".." segment between separators ("/" or "\") would climb out of whatever folder a route maps
// the path to; browsers resolve such segments before sending, so only probes carry them.
bool HasDotDotSegment(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    // Running one step past the last byte closes the final segment too, so "/a/.." is found. Whole
    // segments are compared, so "a..b" passes.
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

// Leaves visible ASCII without "#", since a fragment is not part of a request target.
bool IsTargetChar(unsigned char c) { return c > 0x20 && c < 0x7F && c != '#'; }

bool IsHostChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("-._~!$&'()*+,;=:[]%", c) != nullptr && c != 0;
}

// An empty host passes here; the absolute target form refuses it separately.
bool IsValidHost(std::string_view host) {
  for (unsigned char c : host)
    if (!IsHostChar(c)) return false;
  return true;
}

// A tab is the one control character let through. Bytes from 0x80 up are accepted only when the
// whole value is valid UTF-8, which is checked only if such a byte occurs.
bool IsFieldValue(std::string_view v) {
  bool high = false;
  for (unsigned char c : v) {
    if (c < 0x20 && c != '\t') return false;
    if (c == 0x7F) return false;
    if (c >= 0x80) high = true;
  }
  return !high || IsValidUtf8(v);
}

}  // namespace

// Only A to Z are folded; other bytes, including those outside ASCII, must be equal.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

const char* HttpReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// ---- HttpRequest

const std::string* HttpRequest::FindHeader(std::string_view name) const {
  for (const auto& h : Headers)
    if (SameAsciiText(h.first, name)) return &h.second;
  return nullptr;
}

// A missing header and an empty one both give ""; FindHeader tells them apart.
std::string HttpRequest::Header(std::string_view name) const {
  const std::string* v = FindHeader(name);
  return v ? *v : std::string();
}

// The authority of an absolute target outranks the Host header.
std::string HttpRequest::Host() const { return authority_.empty() ? Header("Host") : authority_; }

std::string HttpRequest::UnparsedParams() const {
  std::string form;
  const std::string* type = FindHeader("Content-Type");
  // A prefix match, so parameters such as "; charset=utf-8" after the type do not matter.
  if (type && !Body.empty() && StartsNoCase(*type, "application/x-www-form-urlencoded")) form = Body;
  if (Query.empty()) return form;
  if (form.empty()) return Query;
  return Query + "&" + form;
}

// Assigning a new object also resets the private authority, which would otherwise carry over from
// an earlier request.
void HttpRequest::Clear() { *this = HttpRequest(); }

// ---- HttpHeadScanner

void HttpHeadScanner::Reset() {
  // The limits stay as constructed; the positions go back to 0, so the next Scan must be given
  // text that begins at a new head.
  pos_ = lineStart_ = headerLines_ = leadingBlank_ = headSize_ = 0;
  requestLineSeen_ = false;
  status_ = 0;
}

HttpHeadScanner::State HttpHeadScanner::Scan(std::string_view data) {
  // An outcome sticks: further calls repeat it without looking at data until Reset. A finished
  // head is at least one byte long, so a headSize_ of 0 means not done.
  if (status_) return State::Error;
  if (headSize_) return State::Done;
  auto fail = [this](int status) {
    status_ = status;
    return State::Error;
  };
  for (; pos_ < data.size(); ++pos_) {
    const char c = data[pos_];
    if (c == '\n') {
      // At the start of a line the byte before belongs to the previous line or does not exist, so
      // that case is tested before looking back.
      if (pos_ == lineStart_ || data[pos_ - 1] != '\r') return fail(400);  // a line end without CR
      // Leaves out the CR: for a bare CR LF at the start, pos_ is 1 and lineStart_ 0, so the
      // length is 0.
      size_t length = pos_ - lineStart_ - 1;
      lineStart_ = pos_ + 1;
      if (!requestLineSeen_) {
        if (length == 0) {
          // Blank lines before a request are tolerated (some clients end a body with CR LF), a few.
          if (++leadingBlank_ > 8) return fail(400);
          continue;
        }
        requestLineSeen_ = true;
        continue;
      }
      if (length == 0) {
        headSize_ = pos_ + 1;
        // Returning skips the loop's own increment, so it is done here to keep pos_ just past the
        // head.
        ++pos_;
        return State::Done;
      }
      // Counted when a line ends, after the blank-line test, so the line closing the head is not
      // counted.
      if (++headerLines_ > limits_.MaxHeaderCount) return fail(431);
      continue;
    }
    // A byte that no request can hold ends the request at once: a control character (a CR only
    // right before the LF), DEL, and in the request line anything outside ASCII. Waiting for a
    // line end that such input never brings only ties the connection up.
    const unsigned char u = static_cast<unsigned char>(c);
    if (pos_ > lineStart_ && data[pos_ - 1] == '\r') return fail(400);  // a CR not followed by LF
    if (u == 0x7F || (u < 0x20 && u != '\r' && (u != '\t' || !requestLineSeen_)) || (u >= 0x80 && !requestLineSeen_))
      return fail(400);
    size_t lineLength = pos_ - lineStart_ + 1;  // may include a final CR
    // The extra 1 leaves room for the CR: with a limit of 8192, byte 8193 of a line may still be a
    // CR. If it is another character, the next byte breaks the limit or the CR rule.
    if (!requestLineSeen_ && lineLength > limits_.MaxRequestLine + 1) return fail(414);
    if (requestLineSeen_ && lineLength > limits_.MaxHeaderLine + 1) return fail(431);
    // This byte is not an LF, so a head that has reached the limit cannot end within it. A head
    // whose final LF is exactly the last permitted byte never gets here and passes. Leading blank
    // lines count towards the size.
    if (pos_ + 1 >= limits_.MaxHeadBytes) return fail(requestLineSeen_ ? 431 : 414);
  }
  return State::NeedMore;
}

// ---- parsing

int ParseHttpRequestLine(std::string_view line, HttpRequest& req) {
  // Request line: method SP target SP version, single spaces.
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return 400;
  size_t sp2 = line.find(' ', sp1 + 1);
  // A third blank is refused, and doubled blanks with it, as they would make an empty target or an
  // extra part.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(method) || method.size() > 32 || target.empty()) return 400;
  for (unsigned char c : target)
    if (!IsTargetChar(c)) return 400;
  if (version == "HTTP/1.1") {
    req.VersionMinor = 1;
  } else if (version == "HTTP/1.0") {
    req.VersionMinor = 0;
  } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[5] >= '0' && version[5] <= '9' &&
             version[6] == '.' && version[7] >= '0' && version[7] <= '9') {
    // A well-formed version other than 1.0 and 1.1, such as "HTTP/2.0", gets 505; text that is no
    // version at all gets 400.
    return 505;
  } else {
    return 400;
  }
  req.Method = std::string(method);
  req.Target = std::string(target);

  std::string_view pathAndQuery;
  if (target.front() == '/') {
    pathAndQuery = target;
  } else if (StartsNoCase(target, "http://") || StartsNoCase(target, "https://")) {
    std::string_view rest = target.substr(target.find("//") + 2);
    size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    if (authority.empty() || !IsValidHost(authority)) return 400;
    req.authority_ = std::string(authority);
    pathAndQuery = end == std::string_view::npos ? std::string_view("/") : rest.substr(end);
    if (pathAndQuery.front() == '?') return 400;
  } else {
    return 400;
  }
  size_t q = pathAndQuery.find('?');
  req.Path = std::string(pathAndQuery.substr(0, q));
  // Query and authority_ are written only when the target has them, so req must come in cleared or
  // old values remain.
  if (q != std::string_view::npos) req.Query = std::string(pathAndQuery.substr(q + 1));
  // The query is split off before decoding, so "%3F" stays in the path. The checks below run on
  // the decoded text because escapes can hide what they look for: "/a/%2e%2e/b" becomes "/a/../b"
  // and is refused.
  if (!PercentDecode(req.Path, &req.Document)) return 400;
  if (req.Document.find('\0') != std::string::npos || !IsValidUtf8(req.Document) || HasDotDotSegment(req.Document))
    return 400;
  return 0;
}

int ParseHttpRequestHead(std::string_view head, const HttpLimits& limits, HttpRequest& req) {
  req.Clear();
  while (head.size() >= 2 && head[0] == '\r' && head[1] == '\n') head.remove_prefix(2);
  // Cuts the next line off the front of head. False means no line end is left, and head is then
  // unchanged.
  auto nextLine = [&head](std::string_view* line) {
    size_t end = head.find("\r\n");
    if (end == std::string_view::npos) return false;
    *line = head.substr(0, end);
    head.remove_prefix(end + 2);
    return true;
  };

  std::string_view line;
  if (!nextLine(&line) || line.empty()) return 400;
  if (line.size() > limits.MaxRequestLine) return 414;
  if (int status = ParseHttpRequestLine(line, req)) return status;

  // Header lines.
  size_t hosts = 0;
  // Headers may come in any order, so the loop only gathers these facts and the rules that combine
  // them follow it.
  bool haveLength = false, chunked = false, close = false, keepAlive = false;
  while (nextLine(&line)) {
    if (line.empty()) break;
    if (line.size() > limits.MaxHeaderLine) return 431;
    if (line.front() == ' ' || line.front() == '\t') return 400;  // folded lines are obsolete
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 400;
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimOws(line.substr(colon + 1));
    // The token rule also refuses an empty name and a blank before the colon, as in "Host : x".
    if (!IsToken(name) || !IsFieldValue(value)) return 400;
    if (req.Headers.size() >= limits.MaxHeaderCount) return 431;
    req.Headers.emplace_back(std::string(name), std::string(value));

    if (SameAsciiText(name, "Host")) {
      if (++hosts > 1 || !IsValidHost(value)) return 400;
    } else if (SameAsciiText(name, "Content-Length")) {
      // A list of equal values is one length; anything else is a smuggling attempt.
      size_t start = 0;
      // The body runs at least once, so an empty value is refused as an empty item. "5, 5" gives
      // 5; "5," leaves an empty last item and is refused.
      do {
        size_t comma = value.find(',', start);
        std::string_view item = TrimOws(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (item.empty()) return 400;
        for (char c : item)
          if (c < '0' || c > '9') return 400;
        while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
        // Leading zeros are gone by now, so this measures the size of the number: 15 digits fit in
        // 64 bits, and the sum below cannot overflow.
        if (item.size() > 15) return 413;
        uint64_t n = 0;
        for (char c : item) n = n * 10 + static_cast<uint64_t>(c - '0');
        // haveLength outlives this header line, so a repeated Content-Length header must agree
        // too.
        if (haveLength && n != req.ContentLength) return 400;
        req.ContentLength = n;
        haveLength = true;
        start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
      } while (start <= value.size());
    } else if (SameAsciiText(name, "Transfer-Encoding")) {
      // The value is not examined: any transfer coding leads to a refusal after the loop.
      chunked = true;
    } else if (SameAsciiText(name, "Expect")) {
      if (!SameAsciiText(value, "100-continue")) return 417;
      // The request line was parsed first, so the version is known. HTTP/1.0 has no interim 100
      // answer, so the expectation is ignored there.
      req.ExpectContinue = req.VersionMinor >= 1;
    } else if (SameAsciiText(name, "Connection")) {
      size_t start = 0;
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string_view item = TrimOws(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (SameAsciiText(item, "close")) close = true;
        if (SameAsciiText(item, "keep-alive")) keepAlive = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
  }
  if (!head.empty()) return 400;  // bytes after the blank line are not part of a head
  // HTTP/1.1 requires the Host header even when the target is absolute; HTTP/1.0 may leave it out.
  if (req.VersionMinor == 1 && hosts != 1) return 400;
  // A length together with a transfer coding leaves the end of the body ambiguous, so it counts as
  // malformed; a coding alone is merely not implemented.
  if (chunked) return haveLength ? 400 : 501;
  if (req.ContentLength > limits.MaxBody) return 413;
  // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay, and "close"
  // wins when both are named.
  req.KeepAlive = !close && (req.VersionMinor >= 1 || keepAlive);
  // Tested last, so a malformed request gets 400 whatever its method.
  if (req.Method != "GET" && req.Method != "HEAD" && req.Method != "POST") return 501;
  return 0;
}

// Keeps nothing between calls: after -1 the caller passes the longer text and it is scanned again
// from the start. A missing body also gives -1, with req already holding the head but *consumed
// untouched.
int ParseHttpRequest(std::string_view data, const HttpLimits& limits, HttpRequest& req, size_t* consumed) {
  HttpHeadScanner scanner(limits);
  switch (scanner.Scan(data)) {
    case HttpHeadScanner::State::NeedMore: return -1;
    case HttpHeadScanner::State::Error: return scanner.ErrorStatus();
    case HttpHeadScanner::State::Done: break;
  }
  size_t headSize = scanner.HeadSize();
  if (int status = ParseHttpRequestHead(data.substr(0, headSize), limits, req)) return status;
  // headSize never exceeds data.size(), so the subtraction cannot wrap; ContentLength was already
  // held to MaxBody.
  if (data.size() - headSize < req.ContentLength) return -1;
  req.Body = std::string(data.substr(headSize, static_cast<size_t>(req.ContentLength)));
  *consumed = headSize + static_cast<size_t>(req.ContentLength);
  return 0;
}

}  // namespace platform
