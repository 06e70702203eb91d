// The HTTP request reader on arbitrary bytes: whole, and arriving in pieces (the scanner must
// find the same head end however the bytes are split).
// Fuzzes: platform/HttpRequest.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/HttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::HttpLimits limits;
  limits.MaxRequestLine = 512;
  limits.MaxHeaderLine = 256;
  limits.MaxHeaderCount = 16;
  limits.MaxHeadBytes = 2048;
  limits.MaxBody = 1024;
  // The first byte picks the piece size of the split feed.
  const size_t piece = 1 + data[0] % 16;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::HttpRequest whole;
  size_t consumed = 0;
  int status = platform::ParseHttpRequest(input, limits, whole, &consumed);
  if (status == 0 && (consumed > input.size() || whole.Body.size() != whole.ContentLength)) std::abort();
  if (status == 0 && (whole.Document.empty() || whole.Document[0] != '/' ||
                      whole.Document.find('\0') != std::string::npos || !platform::IsValidUtf8(whole.Document)))
    std::abort();

  platform::HttpHeadScanner scanner(limits);
  platform::HttpHeadScanner::State state = platform::HttpHeadScanner::State::NeedMore;
  for (size_t n = piece; state == platform::HttpHeadScanner::State::NeedMore; n += piece) {
    state = scanner.Scan(input.substr(0, n < input.size() ? n : input.size()));
    if (n >= input.size()) break;
  }
  platform::HttpHeadScanner once(limits);
  platform::HttpHeadScanner::State onceState = once.Scan(input);
  if (state != onceState) std::abort();
  if (state == platform::HttpHeadScanner::State::Done && scanner.HeadSize() != once.HeadSize()) std::abort();
  if (state == platform::HttpHeadScanner::State::Error && scanner.ErrorStatus() != once.ErrorStatus()) std::abort();
  if (state == platform::HttpHeadScanner::State::Done) {
    platform::HttpRequest head;
    platform::ParseHttpRequestHead(input.substr(0, once.HeadSize()), limits, head);
  }
  return 0;
}
