#pragma once
// An HTTP/1.1 server over a TcpListener: each connection runs the connect handler once (which may
// refuse it), then reads requests with the strict reader, hands each to the request handler and
// writes its response, keeping the connection open between requests when both sides agree.
// Malformed requests get their 4xx/5xx answer and the connection is closed; a silent or slow
// client is bounded by whole-wait time-outs, never by a per-byte one.
//
// Started, the connections are driven by a ConnectionLoop (a TcpServer's): the connect handler
// runs on the listener's thread, and a connection waiting for its TLS handshake's next flight, its
// first request line, or (the rest of) a request head, a kept-alive one too, is parked in the
// loop, which watches its socket and its time-out; once a whole head may be there a worker reads
// it, runs the handler and writes the answer. A body and an answer are read and written within the worker's step. A burst of
// connections whose clients are slow to send holds no thread for them meanwhile.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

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
  // Runs once, before the first request is read, with the connection's first line (its text up to
  // and without the line feed; nothing is consumed). Nothing when no line could come: the peer
  // closed, FirstLineTimeoutMs passed, FirstLineMax bytes came without a line feed, or a byte came
  // that no request may hold. False: the connection ends (the handler has answered it as it wished).
  using FirstLineHandler = std::function<bool(NetConnection&, const std::optional<std::string>& line)>;

  HttpServer();
  ~HttpServer() { Stop(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  TcpServer server_;  // first: the two references below name its parts

 public:
  TcpListener& Listener = server_.Listener;  // bindings, TLS, thread naming
  ConnectionLoop& Loop = server_.Loop;       // worker bounds and thread names
  int& TlsHandshakeMs = server_.TlsHandshakeMs;  // a TLS connection's whole handshake
  ConnectHandler OnConnect;
  FirstLineHandler OnFirstLine;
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
  // The first line's whole wait (with OnFirstLine), from the end of the connect handler: the
  // connection waits parked, so a long wait costs a socket and no thread.
  int FirstLineTimeoutMs = 30000;
  size_t FirstLineMax = 8192;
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
  // The step's wait for the first line and the handler's look at it (OnFirstLine); false while the
  // connection waits for it (parked, or blocked in Serve's thread) or once it ended.
  bool FirstLine(NetConnection& connection);
  // Reads the body of a request and answers it; false when the connection ends.
  bool Answer(NetConnection& connection, HttpRequest& request);
};

// A short HTML error answer ("Connection: close") written to the connection, which is then closed
// lingering (waiting at most lingerMs for the peer to close first). Never throws.
void WriteHttpError(NetConnection& connection, int status, int writeStallMs, int lingerMs);

}  // namespace platform
