#pragma once
// An HTTP/1.1 server over a TcpListener: each connection runs the connect handler once (which may
// refuse it), then reads requests with the strict reader, hands each to the request handler and
// writes its response, keeping the connection open between requests when both sides agree.
// Malformed requests get their 4xx/5xx answer and the connection is closed; a silent or slow
// client is bounded by whole-wait time-outs, never by a per-byte one.
#include <atomic>
#include <functional>

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/TcpListener.h"

namespace platform {

class HttpServer {
 public:
  // Runs first on every connection, in its thread. False: the connection ends (the handler has
  // answered it as it wished).
  using ConnectHandler = std::function<bool(NetConnection&)>;
  // Runs for every request (GET, HEAD, POST).
  using RequestHandler = std::function<void(NetConnection&, const HttpRequest&, HttpResponse&)>;

  HttpServer() = default;
  ~HttpServer() { Stop(); }

  TcpListener Listener;  // bindings, TLS, thread naming
  ConnectHandler OnConnect;
  RequestHandler OnCommandGet;
  // Runs last on every connection, also after a refusal or a failure (never throws out).
  std::function<void(NetConnection&)> OnDisconnect;
  // Asked once a request's head is read and before any byte of its body: the most body bytes this
  // request may bring (Limits.MaxBody caps it). A Content-Length above it is answered 413 at once,
  // without reading the body. Unset: Limits.MaxBody for every request.
  std::function<uint64_t(const HttpRequest&)> BodyLimit;
  HttpLimits Limits;
  // Changed while the server runs (the KeepAlive setting): read at every request.
  std::atomic<bool> KeepAlive{true};
  int HeadTimeoutMs = 10000;   // a request's head, from its first byte (or the connection's start)
  int IdleTimeoutMs = 15000;   // a kept-alive connection's wait for its next request
  int BodyTimeoutMs = 60000;   // a request body, whole
  int WriteStallMs = 30000;    // a response write that makes no progress
  int LingerMs = 1000;         // after an answer that closes the connection

  void Start();
  void Stop() { Listener.Stop(); }
  bool Active() const { return Listener.Active(); }

  // Serves one connection as a connection thread of Start() does (also for tests).
  void Serve(NetConnection& connection);
  // Writes a short error answer with "Connection: close" and closes the connection lingering.
  void SendError(NetConnection& connection, int status);

 private:
  void ServeRequests(NetConnection& connection);
};

// A short HTML error answer ("Connection: close") written to the connection, which is then closed
// lingering (waiting at most lingerMs for the peer to close first). Never throws.
void WriteHttpError(NetConnection& connection, int status, int writeStallMs, int lingerMs);

}  // namespace platform
