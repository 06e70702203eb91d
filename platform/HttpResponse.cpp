/*
 * Collects the headers of one answer and writes head and body to the connection at most once. The
 * head is built from the public fields at the moment of sending, so changes made after that have
 * no effect. The body's length goes into the head before a HEAD request drops the body itself.
 */
#include "platform/HttpResponse.h"

#include <ctime>

#include "platform/HttpDate.h"
#include "platform/HttpRequest.h"
#include "platform/NetConnection.h"

namespace platform {

namespace {

// Answers with these statuses end at the blank line, so AppendHead gives them neither type nor
// length.
bool HasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

}  // namespace

HttpResponse::HttpResponse(NetConnection& connection, const HttpRequest& request, bool keepAlive, int writeStallMs)
    : connection_(connection), request_(request), keepAlive_(keepAlive), writeStallMs_(writeStallMs) {}

void HttpResponse::SetHeader(const std::string& name, const std::string& value) {
  std::string clean = value;
  // A line end inside a value would end the header early and start another one.
  for (char& c : clean)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  for (auto& h : headers_) {
    if (SameAsciiText(h.first, name)) {
      h.second = clean;
      return;
    }
  }
  headers_.emplace_back(name, clean);
}

const std::string* HttpResponse::FindHeader(std::string_view name) const {
  for (const auto& h : headers_)
    if (SameAsciiText(h.first, name)) return &h.second;
  return nullptr;
}

// Sets only status and location; a body set by the handler is still sent.
void HttpResponse::Redirect(const std::string& url) {
  ResponseNo = 302;
  SetHeader("Location", url);
}

std::string HttpResponse::HeadText(size_t bodySize) const {
  std::string head;
  AppendHead(head, bodySize);
  return head;
}

void HttpResponse::AppendHead(std::string& head, size_t bodySize) const {
  // Appended piece by piece into one string: no temporary texts for each line.
  head += "HTTP/1.1 ";
  head += std::to_string(ResponseNo);
  head += ' ';
  head += ResponseText.empty() ? HttpReasonPhrase(ResponseNo) : ResponseText;
  head += "\r\nDate: ";
  head += HttpDateText(static_cast<int64_t>(std::time(nullptr)));
  head += "\r\n";
  if (!HasNoBody(ResponseNo)) {
    if (!ContentType.empty()) {
      head += "Content-Type: ";
      head += ContentType;
      // "image/svg+xml" gets the charset through "xml", "image/png" stays bare, and a type that
      // already names one is left alone.
      if (!CharSet.empty() && ContentType.find("charset") == std::string::npos &&
          (ContentType.rfind("text/", 0) == 0 || ContentType.find("json") != std::string::npos ||
           ContentType.find("javascript") != std::string::npos || ContentType.find("xml") != std::string::npos)) {
        head += "; charset=";
        head += CharSet;
      }
      head += "\r\n";
    }
    head += "Content-Length: ";
    head += std::to_string(bodySize);
    head += "\r\n";
  }
  // The server asks the same KeepAlive() after sending, so the header and what it does agree.
  head += KeepAlive() ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  for (const auto& h : headers_) {
    head += h.first;
    head += ": ";
    head += h.second;
    head += "\r\n";
  }
  head += "\r\n";
}

void HttpResponse::Send() {
  if (sent_ || handedOff_) return;
  // Set before writing: if a write throws, a second call must not start another response in the
  // middle of this one.
  sent_ = true;
  // Tests the pointer, not the length, so a view of an empty file still replaces ContentText.
  std::string_view body = ContentView.data() ? ContentView : std::string_view(ContentText);
  if (HasNoBody(ResponseNo)) body = {};
  const size_t length = body.size();  // a HEAD request is told the length it would get
  if (request_.Method == "HEAD") body = {};
  // A small body goes in the same write as the head, in a string sized for both at once.
  const bool together = body.size() <= 64 * 1024;
  std::string head;
  // 512 is only a first guess for the head; the string grows if needed. A larger body is written
  // separately to avoid copying it.
  head.reserve(512 + (together ? body.size() : 0));
  AppendHead(head, length);
  if (together) {
    head.append(body.data(), body.size());
    connection_.Write(head, writeStallMs_);
  } else {
    connection_.Write(head, writeStallMs_);
    connection_.Write(body, writeStallMs_);
  }
}

}  // namespace platform
