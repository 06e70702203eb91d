#pragma once
// The handlers of both WebSocket listeners: the opening handshake over the raw connection, its
// refusals, and the hand-off of the connection to the player side or the console side, whose
// execute and disconnect steps it then runs.
//
// Both sides lie above this layer: the service installs them (Player, Admin) at start. A side's
// execute step returns how long the connection may then wait for input before its next step;
// the wait ends early when input comes, when the connection is woken (a packet was queued for
// it) or when it is shut down. The wait parks the connection in its server's loop: an idle
// connection holds no thread and no descriptor but its socket between its steps, and its next
// step may run on any of the loop's workers.
//
// The server runs the TLS handshake (bounded as a whole by kHandshakeMs) in the connection's first
// steps, then the upgrade request is read in the next ones: while the handshake waits for the
// client, or the header is not whole, the connection waits parked in the loop, holding no thread,
// so a storm of clients that connect at once (or slowly, or not at all) keeps none from the
// others. The header has one time limit, counted from the moment the server is ready to read it,
// and every header line a length limit: a silent, slow or endless sender is closed once its time
// is up.
#include <cstddef>
#include <string>

#include "platform/NetConnection.h"
#include "platform/TcpServer.h"

class WSServerEvents {
 public:
  static constexpr int kHandshakeMs = 5000;      // the whole TLS handshake (the server's TlsHandshakeMs)
  // The whole header, from its first step (the connection taken in, its TLS handshake done): as
  // long as one read of the connection may wait.
  static constexpr int kHeaderMs = 10000;
  // kHeaderMs on the service's clock (shorter when a test speeds that clock up); read as each
  // connection's header wait begins.
  static int HeaderMs;
  static constexpr size_t kLineMax = 8192;       // one header line
  static constexpr int kHeaderLinesMax = 51;     // the request line and 50 header lines
  static constexpr int kOriginPauseMs = 1000;
  static constexpr int kIdleWaitMs = 60000;      // a step's wait when its side names none

  // One side of the WebSocket listeners. Connect takes the connection, the client address and
  // the proxy address (empty when none) and attaches its TConnectRec (or closes the
  // connection); Execute runs one step and returns the longest wait before the next (ms);
  // Disconnect runs once at the end.
  struct Side {
    void (*Connect)(platform::NetConnection&, const std::string& ip, const std::string& proxy) = nullptr;
    int (*Execute)(platform::NetConnection&) = nullptr;
    void (*Disconnect)(platform::NetConnection&) = nullptr;
  };
  static Side Player;
  static Side Admin;

  // Makes the server a WebSocket listener: the handlers of its connections (their threads'
  // names by role, OnHandedOff and OnStepDone, are the service's to choose).
  static void Install(platform::TcpServer& server);

  // The connect handler: names the thread, counts the bytes; the header's wait begins.
  static void OnConnect(platform::NetConnection& connection);
  // While the header is not whole: takes what came of it, else the upgrade's answer and the
  // hand-off to a side (or a refusal). Then the side's steps.
  static void OnExecute(platform::NetConnection& connection);
  static void OnDisconnect(platform::NetConnection& connection);
  // A connection refused because the connection loop could not watch it (memory, or the system's
  // limit of watches): logged, the first and then at most one a minute (a server at such a limit
  // refuses many at once).
  static void OnRefused(platform::NetConnection& connection);
  // A listener's thread whose connection ended or went to the loop: it no longer bears the
  // connection's name but its role ("WS Parked" or "WSS Parked": it waits for its next
  // connection), as NameParked does. A loop worker after each step: named by its role again
  // (WebSocketWorkerName and its number, or the loop thread's role after its own steps).
  static void OnHandedOff(platform::NetConnection& connection);
  static void NameParked(const platform::NetConnection& connection);
  static void OnStepDone(const char* role);
  static constexpr const char* WebSocketWorkerName = "WebSocket Worker";

  // What the handshake took from the request.
  struct Request {
    bool Console = false;       // the request line begins "GET /admin" (any case)
    std::string Host;           // host name of the Host header
    bool HasOrigin = false;
    std::string Origin;         // host name of the Origin header
    std::string Key;            // Sec-WebSocket-Key
    std::string ProxyAddress;   // the proxy header's value as sent (empty without one)
  };
  // Takes one line of the request (the request line or a header line, without its line end)
  // into the request. proxyHeader: the lower-cased name of the proxy header, or empty.
  static void TakeLine(Request& request, const std::string& line, const std::string& proxyHeader);
  // The client address a proxy header value names: its first comma-separated item, trimmed and
  // normalised, when that is an IPv4 or IPv6 address; else empty.
  static std::string ProxyClientAddress(const std::string& value);
};
