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
// The whole handshake (TLS included) has one time limit and every header line a length limit,
// so a slow or endless header cannot hold a thread.
#include <cstddef>
#include <string>

#include "platform/NetConnection.h"

class WSServerEvents {
 public:
  static constexpr int kHandshakeMs = 5000;      // the TLS handshake and the whole header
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

  static void OnConnect(platform::NetConnection& connection);
  static void OnExecute(platform::NetConnection& connection);
  static void OnDisconnect(platform::NetConnection& connection);
  // A connection refused because the connection loop could not watch it (memory, or the system's
  // limit of watches): logged, the first and then at most one a minute (a server at such a limit
  // refuses many at once).
  static void OnRefused(platform::NetConnection& connection);
  // A listener's thread whose connection went to the loop: it no longer bears the connection's
  // name. A loop worker after each step: named by its role again (WebSocketWorkerName, or the loop
  // thread's role after its own steps).
  static void OnHandedOff(platform::NetConnection& connection);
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
  // Reads the request line and header lines (at most kHeaderLinesMax, up to the first empty
  // line; a time-out ends the header like an empty line). proxyHeader: the lower-cased name of
  // the proxy header, or empty.
  static Request ReadRequest(platform::NetConnection& connection, const std::string& proxyHeader,
                             platform::Deadline deadline);
  // The client address a proxy header value names: its first comma-separated item, trimmed and
  // normalised, when that is an IPv4 or IPv6 address; else empty.
  static std::string ProxyClientAddress(const std::string& value);
};
