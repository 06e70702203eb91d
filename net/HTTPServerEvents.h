#pragma once
// The two handlers of both HTTP listeners: the connection gate, run once per connection, and the
// router, run for every request.
//
// The gate names the thread, attaches the byte counter, runs the TLS handshake (bounded as a
// whole), peeks at the first request line (bounded as a whole; the connection counts against its
// address's limit meanwhile), lets console requests through without limits and admits every
// other connection within the HTTP connection limits. A refused connection always gets
// "HTTP/1.1 429 Too Many Requests" (with the refusal page unless its text is blank) and is closed.
//
// OnCommandGet redirects to HTTPS when configured, then hands the request to the router, which lies
// above every site (the service installs it at start).
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

class HTTPServerEvents {
 public:
  static constexpr int kHandshakeMs = 5000;  // the whole TLS handshake
  static constexpr int kFirstLineMs = 5000;  // the whole first request line
  static constexpr size_t kFirstLineMax = 8192;
  static constexpr int kRefusalWaitMs = 1000;

  using RouteHandler = void (*)(platform::NetConnection& connection, const platform::HttpRequest& request,
                                platform::HttpResponse& response);
  static RouteHandler Router;

  static bool OnConnect(platform::NetConnection& connection);
  static void OnCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                           platform::HttpResponse& response);
  static void OnDisconnect(platform::NetConnection& connection);

  // Whether a first request line opens a console connection: trimmed and lower-cased, it begins
  // "get /admin" or "get /" + the lower-cased AdminPath.
  static bool IsConsoleLine(const std::string& line);
  // The 302 target for a request when the HTTPS redirect applies to it, else empty.
  static std::string HttpsRedirectTarget(const platform::HttpRequest& request, uint16_t localPort);
};
