#pragma once
// The two handlers of both HTTP listeners: the connection gate, run once per connection, and the
// router, run for every request.
//
// The gate names the thread and attaches the byte counter as the connection comes (OnConnect); the
// server then runs the TLS handshake (bounded as a whole by kHandshakeMs, parked while it waits for
// the client); then, once its first request line is there (the
// server waits for it parked, bounded as a whole by FirstLineMs from the handshake's end; the
// connection counts against its address's limit meanwhile; a byte no request line can hold ends
// the wait at once), it lets console requests through without limits and admits every other
// connection within the HTTP connection limits (OnFirstLine). A refused connection always gets
// "HTTP/1.1 429 Too Many Requests" (with the refusal page unless its text is blank) and is closed.
//
// A connection let through as a console connection carries console requests only: its first
// request for any other path must pass the limits as a new connection would, or is answered 429
// and the connection closed.
//
// OnCommandGet redirects to HTTPS when configured, then hands the request to the router, which lies
// above every site (the service installs it at start). The body limit of each request comes from
// the service too (BodyLimitHook; none installed: no request may carry a body).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

class HTTPServerEvents {
 public:
  static constexpr int kHandshakeMs = 5000;  // the whole TLS handshake
  // The whole first request line: a burst of clients that connect at once and send as they can
  // is answered (a waiting connection holds no thread), and a silent or slow sender still goes.
  static constexpr int kFirstLineMs = 30000;
  // kFirstLineMs on the service's clock (shorter when a test speeds that clock up); the listeners
  // take it as they are made.
  static int FirstLineMs;
  static constexpr size_t kFirstLineMax = 8192;
  static constexpr int kRefusalWaitMs = 1000;

  using RouteHandler = void (*)(platform::NetConnection& connection, const platform::HttpRequest& request,
                                platform::HttpResponse& response);
  static RouteHandler Router;
  using BodyLimitHandler = uint64_t (*)(const platform::HttpRequest& request);
  static BodyLimitHandler BodyLimitHook;

  static bool OnConnect(platform::NetConnection& connection);
  static bool OnFirstLine(platform::NetConnection& connection, const std::optional<std::string>& line);
  static void OnCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                           platform::HttpResponse& response);
  static void OnDisconnect(platform::NetConnection& connection);
  // A listener's thread once its connection ended or went to the loop: named by its role again
  // ("HTTP Parked" or "HTTPS Parked": it waits for its next connection), as NameParked does. A
  // loop worker after each step: named by its role again (HttpWorkerName and its number, or the
  // loop thread's role after its own steps).
  static void OnHandedOff(platform::NetConnection& connection);
  static void NameParked(const platform::NetConnection& connection);
  static void OnStepDone(const char* role);
  static constexpr const char* HttpWorkerName = "HTTP Worker";
  // The most body bytes a request may bring: the installed hook's answer, 0 without one.
  static uint64_t OnBodyLimit(const platform::HttpRequest& request);

  // Whether a request path (decoded, as HttpRequest::Document) belongs to the console: with "/"
  // turned into "\" and lower-cased it is "\" + the lower-cased AdminPath or begins "\admin". The
  // router sends exactly these paths to the console.
  static bool IsConsolePath(const std::string& document);
  // Whether a first request line opens a console connection: a sound GET request line (the method
  // in any case) whose path is a console path.
  static bool IsConsoleLine(const std::string& line);
  // The 302 target for a request when the HTTPS redirect applies to it, else empty.
  static std::string HttpsRedirectTarget(const platform::HttpRequest& request, uint16_t localPort);
};
