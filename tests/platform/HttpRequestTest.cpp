/*
 * Feeds raw request text, with no socket involved, to the HTTP parser, the head scanner and the
 * date functions, and compares what comes back. Whole requests go through ParseHttpRequest, which
 * fills an HttpRequest or gives the status of the refusal. HttpHeadScanner is driven directly
 * where the moment of refusal matters, because a head read from a connection can arrive in parts.
 * The request line parser and the date functions are checked on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/HttpDate.h"
#include "platform/HttpRequest.h"

using platform::HttpHeadScanner;
using platform::HttpLimits;
using platform::HttpRequest;
using platform::ParseHttpRequest;

namespace {

// Passes on ParseHttpRequest's result: 0 for a whole sound request, -1 while input is missing,
// otherwise the HTTP status of the refusal. With req null the parts land in a local that is thrown
// away, for cases that check only the status. The consumed size is dropped either way.
int Parse(const std::string& raw, HttpRequest* req = nullptr, const HttpLimits& limits = HttpLimits()) {
  HttpRequest local;
  size_t consumed = 0;
  return ParseHttpRequest(raw, limits, req ? *req : local, &consumed);
}

}  // namespace

TEST(HttpRequestParse, SoundRequestsGiveTheirParts) {
  // One object takes every parse below, so a parse must clear what the last one left: if the query
  // Command=A survived into the text/plain case, its empty parameter text would fail.
  HttpRequest r;
  ASSERT_EQ(0, Parse("GET /a%20b/C.png?x=1&y=%41 HTTP/1.1\r\nHost: example.com:8080\r\nX-Two:  v  \r\n\r\n", &r));
  EXPECT_EQ("GET", r.Method);
  // Path keeps the escapes of the target, Document is the decoded path, and Query stays as sent:
  // %20 becomes a blank only in Document, and %41 is still %41 in Query.
  EXPECT_EQ("/a%20b/C.png", r.Path);
  EXPECT_EQ("/a b/C.png", r.Document);
  EXPECT_EQ("x=1&y=%41", r.Query);
  EXPECT_EQ("example.com:8080", r.Host());
  // The lookup ignores the case of the name, and the blanks around the value are gone.
  EXPECT_EQ("v", r.Header("x-two"));
  EXPECT_TRUE(r.KeepAlive);

  ASSERT_EQ(0, Parse("POST /api?Command=A HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: 7\r\nConnection: close\r\n\r\nB=2&C=3",
                     &r));
  EXPECT_EQ("B=2&C=3", r.Body);
  // Query first, then the form body, joined by an ampersand; the query alone would be Command=A.
  EXPECT_EQ("Command=A&B=2&C=3", r.UnparsedParams());
  EXPECT_FALSE(r.KeepAlive);

  // A body that is not a form is no parameter text.
  ASSERT_EQ(0, Parse("POST /x HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=b", &r));
  EXPECT_EQ("", r.UnparsedParams());

  // HTTP/1.0 closes unless asked to keep the connection; Host is optional there.
  ASSERT_EQ(0, Parse("GET / HTTP/1.0\r\n\r\n", &r));
  EXPECT_FALSE(r.KeepAlive);
  ASSERT_EQ(0, Parse("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", &r));
  EXPECT_TRUE(r.KeepAlive);

  // An absolute target: its authority is the host.
  ASSERT_EQ(0, Parse("GET http://Example.org:81/p?q HTTP/1.1\r\nHost: other\r\n\r\n", &r));
  EXPECT_EQ("/p", r.Document);
  EXPECT_EQ("q", r.Query);
  // The Host header says "other", but the authority in the target wins, with its case and port
  // kept.
  EXPECT_EQ("Example.org:81", r.Host());

  // Equal repeated lengths are one length; blank lines before a request are tolerated.
  ASSERT_EQ(0, Parse("\r\n\r\nPOST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 2, 2\r\n\r\nok", &r));
  EXPECT_EQ("ok", r.Body);
  ASSERT_EQ(0, Parse("GET / HTTP/1.1\r\nHost: h\r\nExpect: 100-Continue\r\n\r\n", &r));
  EXPECT_TRUE(r.ExpectContinue);
}

TEST(HttpRequestParse, HostileRequestsGetTheirStatus) {
  // Limits low enough for short inputs to pass them; a declared length of 1001 is one past
  // MaxBody.
  HttpLimits small;
  small.MaxRequestLine = 100;
  small.MaxHeaderLine = 100;
  small.MaxHeaderCount = 5;
  small.MaxHeadBytes = 400;
  small.MaxBody = 1000;
  std::string flood = "GET / HTTP/1.1\r\nHost: h\r\n";
  // With Host this makes seven headers against a limit of five, yet only 67 bytes before the blank
  // line, so the count alone can refuse it.
  for (int i = 0; i < 6; ++i) flood += "X" + std::to_string(i) + ": v\r\n";
  std::string bigHead = "GET / HTTP/1.1\r\nHost: h\r\n";  // each line within its limit, the whole not
  // Each line has 93 characters and Host makes five headers, just the allowed count. The total is
  // 16 + 9 + 4 * 95 + 2 = 407 bytes, so only MaxHeadBytes (400) is passed.
  for (int i = 0; i < 4; ++i) bigHead += "X: " + std::string(90, 'a') + "\r\n";
  // Inputs that hold a NUL are built with an explicit length (35, 29 and 15), since a plain
  // literal would end at its first NUL; recount the length when such a text changes. The statuses
  // tell the limits apart: 414 for the request line, 431 for headers, 413 for the body.
  struct Case {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"bare LF ends", "GET / HTTP/1.1\nHost: h\n\n", 400},
      {"bare LF in a header", "GET / HTTP/1.1\r\nHost: h\nX: y\r\n\r\n", 400},
      {"request line too long", "GET /" + std::string(200, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
      {"header line too long", "GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(200, 'a') + "\r\n\r\n", 431},
      {"header flood", flood + "\r\n", 431},
      {"head too large", bigHead + "\r\n", 431},
      {"NUL in a header", std::string("GET / HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n", 35), 400},
      {"NUL in the path", "GET /a%00b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"raw NUL in the target", std::string("GET /a\0 HTTP/1.1\r\nHost: h\r\n\r\n", 29), 400},
      {"invalid UTF-8 in the path", "GET /%C3%28 HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"overlong UTF-8 in the path", "GET /%C0%AF HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"invalid UTF-8 in a header", "GET / HTTP/1.1\r\nHost: h\r\nX: \xff\xfe\r\n\r\n", 400},
      {"encoded traversal", "GET /a/..%2f..%2fetc/passwd HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"encoded backslash traversal", "GET /a%5c..%5cb HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"plain traversal", "GET /../x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"bad escape", "GET /a%zz HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"cut escape", "GET /a% HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"absurd Content-Length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"Content-Length over the limit", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1001\r\n\r\n", 413},
      {"negative Content-Length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
      {"two different lengths", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"length and chunked", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"chunked alone", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"no Host in 1.1", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"Host with a blank", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"folded header", "GET / HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n", 400},
      {"space before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"no colon", "GET / HTTP/1.1\r\nHost h\r\n\r\n", 400},
      {"double space", "GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"target not a path", "GET index.html HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"fragment", "GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},
      {"not HTTP", "GET / FTP/1.0\r\nHost: h\r\n\r\n", 400},
      {"unknown method", "DELETE / HTTP/1.1\r\nHost: h\r\n\r\n", 501},
      {"method not a token", "G(T / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"unknown expectation", "GET / HTTP/1.1\r\nHost: h\r\nExpect: magic\r\n\r\n", 417},
      {"TLS bytes", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, Parse(c.raw, nullptr, small)) << c.what;
  }
}

TEST(HttpRequestParse, ScannerRefusesOverLongInputBeforeItEnds) {
  // A line that never ends is refused as soon as it passes its limit, not when it ends.
  HttpLimits limits;
  limits.MaxRequestLine = 64;
  HttpHeadScanner scanner(limits);
  std::string data = "GET /";
  EXPECT_EQ(HttpHeadScanner::State::NeedMore, scanner.Scan(data));
  // Now 5 + 100 = 105 bytes without a line end, past the limit of 64.
  data += std::string(100, 'a');
  EXPECT_EQ(HttpHeadScanner::State::Error, scanner.Scan(data));
  EXPECT_EQ(414, scanner.ErrorStatus());

  // Byte by byte gives the same head end as all at once, and stops right after the blank line.
  std::string raw = "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /next";
  // Braces are needed: with parentheses this would declare a function instead of a scanner.
  HttpHeadScanner s2{HttpLimits()};
  HttpHeadScanner::State st = HttpHeadScanner::State::NeedMore;
  // Each call gets the whole text so far, not just the new byte. The loop leaves at n = 16 + 9 + 2
  // = 27, the first prefix that ends in the blank line, so the bytes of the next request are not
  // part of the head.
  for (size_t n = 1; n <= raw.size() && st == HttpHeadScanner::State::NeedMore; ++n) st = s2.Scan(raw.substr(0, n));
  ASSERT_EQ(HttpHeadScanner::State::Done, st);
  EXPECT_EQ(raw.find("GET /next"), s2.HeadSize());

  HttpRequest r;
  size_t consumed = 0;
  // Input that is merely incomplete gives -1, not a status: first the blank line is missing, then
  // two of the five body bytes are.
  EXPECT_EQ(-1, ParseHttpRequest("GET / HTTP/1.1\r\nHost: h\r\n", HttpLimits(), r, &consumed));
  EXPECT_EQ(-1, ParseHttpRequest("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabc", HttpLimits(), r, &consumed));
}

// Bytes that no request can hold end the head at once: no waiting for a line end or a limit.
TEST(HttpRequestParse, ScannerRefusesImpossibleBytesAsTheyCome) {
  // No input here is a complete head, so an Error row shows a refusal without waiting for the
  // rest, and a NeedMore row shows that a valid head can still follow. Where a byte stands
  // matters: UTF-8 and a tab are refused in the request line but accepted in a header value.
  struct Case {
    const char* what;
    std::string data;
    HttpHeadScanner::State state;
  } cases[] = {
      {"NUL bytes", std::string(5000, '\0'), HttpHeadScanner::State::Error},
      {"one NUL after a method", std::string("GET\0", 4), HttpHeadScanner::State::Error},
      {"a control byte", "GET /\x01", HttpHeadScanner::State::Error},
      {"DEL", "GET /\x7F", HttpHeadScanner::State::Error},
      {"a byte outside ASCII in the request line", "GET /\xC3\xA9", HttpHeadScanner::State::Error},
      {"a tab in the request line", "GET\t/", HttpHeadScanner::State::Error},
      {"a CR not before the LF", "GET /\rx", HttpHeadScanner::State::Error},
      {"a control byte in a header", "GET / HTTP/1.1\r\nA: \x02", HttpHeadScanner::State::Error},
      {"a CR inside a header", "GET / HTTP/1.1\r\nA: b\rc", HttpHeadScanner::State::Error},
      // Still possible: a tab and UTF-8 in a header value, a CR waiting for its LF.
      {"a tab and UTF-8 in a header", "GET / HTTP/1.1\r\nA:\tZo\xC3\xAB", HttpHeadScanner::State::NeedMore},
      {"a CR at the end so far", "GET / HTTP/1.1\r", HttpHeadScanner::State::NeedMore},
      {"blank lines before the request", "\r\n\r\nGET", HttpHeadScanner::State::NeedMore},
  };
  for (const Case& c : cases) {
    HttpHeadScanner scanner{HttpLimits()};
    EXPECT_EQ(c.state, scanner.Scan(c.data)) << c.what;
    if (c.state == HttpHeadScanner::State::Error) {
      // A bad byte counts as a malformed request, even in 5000 NULs with no line end, where a
      // length status might be expected.
      EXPECT_EQ(400, scanner.ErrorStatus()) << c.what;
    }
  }
}

// The request line alone, as the connection gate reads it from its first line.
TEST(HttpRequestParse, RequestLineAlone) {
  HttpRequest r;
  // The line is passed without its CRLF. No header is read here, so Host() can only come from the
  // authority in the target.
  ASSERT_EQ(0, ParseHttpRequestLine("GET http://h:1/%41dmin/x?q=1 HTTP/1.0", r));
  EXPECT_EQ("GET", r.Method);
  EXPECT_EQ("/Admin/x", r.Document);
  EXPECT_EQ("q=1", r.Query);
  EXPECT_EQ("h:1", r.Host());
  EXPECT_EQ(0, r.VersionMinor);
  // The escape lacks its second hex digit. The status is the return value here too, as with a
  // whole request.
  EXPECT_EQ(400, ParseHttpRequestLine("GET /a%2 HTTP/1.1", r));
  EXPECT_EQ(400, ParseHttpRequestLine("GET  / HTTP/1.1", r));
  EXPECT_EQ(505, ParseHttpRequestLine("GET / HTTP/2.0", r));
}

TEST(HttpDate, WritesAndReadsTheThreeForms) {
  // 784111777 is 9075 days of 86400 seconds plus 31777 seconds, and 31777 is 8 * 3600 + 49 * 60 +
  // 37.
  EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", platform::HttpDateText(784111777));
  EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", platform::HttpDateText(0));
  // The three texts name the same second: the two-digit year 94 has to be read as 1994, and the
  // last form pads its day with a blank and names no zone.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    int64_t t = 0;
    EXPECT_TRUE(platform::ParseHttpDate(text, &t)) << text;
    EXPECT_EQ(784111777, t) << text;
  }
  // A leap day in its last second; writing it back also checks the weekday, which has to be worked
  // out from the time.
  int64_t t = 0;
  EXPECT_TRUE(platform::ParseHttpDate("Tue, 29 Feb 2028 23:59:59 GMT", &t));
  EXPECT_EQ(platform::HttpDateText(t), "Tue, 29 Feb 2028 23:59:59 GMT");
  // Each text breaks one thing: nothing there, a zone other than GMT, day 32, an unknown month,
  // hour 25, no date at all.
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 32 Nov 1994 08:49:37 GMT",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT", "yesterday"}) {
    EXPECT_FALSE(platform::ParseHttpDate(bad, &t)) << bad;
  }
}
