#pragma once
// An HTTP/1.1 server over a TcpListener: each connection runs the connect handler once (which may
// refuse it), then reads requests with the strict reader, hands each to the request handler and
// writes its response, keeping the connection open between requests when both sides agree.
// Malformed requests get their 4xx/5xx answer and the connection is closed; a silent or slow
// client is bounded by whole-wait time-outs, never by a per-byte one.
//
// Started, the connections are driven by a ConnectionLoop (a TcpServer's): the connect handler
// runs on the listener's thread, and a connection waiting for (the rest of) a request head, a
// kept-alive one too, is parked in the loop, which watches its socket and its time-out; once a
// whole head may be there a worker reads it, runs the handler and writes the answer. A body and
// an answer are read and written within the worker's step.
#include <atomic>
#include <functional>

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/TcpServer.h"

namespace platform {

class HttpServer {
 public:
  // Runs first on every connection, in its thread. False: the connection ends (the handler has
  // answered it as it wished).
  using ConnectHandler = std::function<bool(NetConnection&)>;
  // Runs for every request (GET, HEAD, POST).
  using RequestHandler = std::function<void(NetConnection&, const HttpRequest&, HttpResponse&)>;

  HttpServer();
  ~HttpServer() { Stop(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  TcpServer server_;  // first: the two references below name its parts

 public:
  TcpListener& Listener = server_.Listener;  // bindings, TLS, thread naming
  ConnectionLoop& Loop = server_.Loop;       // worker bounds and thread names
  ConnectHandler OnConnect;
  RequestHandler OnCommandGet;
  // Runs last on every connection, also after a refusal or a failure (never throws out).
  std::function<void(NetConnection&)> OnDisconnect;
  // Runs on a listener's thread once its connection went to the loop (the thread serves others
  // next).
  std::function<void(NetConnection&)> OnHandedOff;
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

  void Start() { server_.Start(); }
  void Stop() { server_.Stop(); }
  bool Active() const { return server_.Active(); }

  // Serves one connection whole in the calling thread, its waits blocking there (also for tests).
  void Serve(NetConnection& connection) { server_.Serve(connection); }
  // Writes a short error answer with "Connection: close" and closes the connection lingering.
  void SendError(NetConnection& connection, int status);

 private:
  // One step: reads on while input is there, answering each whole request; ends when the
  // connection must wait (parked, or blocked in Serve's thread) or is over (EndSteps).
  void Step(NetConnection& connection);
  // Reads the body of a request and answers it; false when the connection ends.
  bool Answer(NetConnection& connection, HttpRequest& request);
};

// A short HTML error answer ("Connection: close") written to the connection, which is then closed
// lingering (waiting at most lingerMs for the peer to close first). Never throws.
void WriteHttpError(NetConnection& connection, int status, int writeStallMs, int lingerMs);

}  // namespace platform
