#pragma once
// The service's four web listeners and two TLS handlers: plain HTTP (HTTPPort), HTTP over TLS
// (HTTPSPort), plain WebSocket (WSPort) and WebSocket over TLS (WSSPort). Created, bound and
// activated once per service start (start-up step 14), freed at the stop (steps 3 and 4); starting
// and stopping the game server does not touch them.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/HttpServer.h"
#include "platform/TcpServer.h"
#include "platform/TlsContext.h"

class TWebListeners {
 public:
  std::shared_ptr<platform::TlsContext> HTTPSHandler;
  std::shared_ptr<platform::TlsContext> WSSHandler;
  std::unique_ptr<platform::HttpServer> HTTPServer;
  std::unique_ptr<platform::HttpServer> HTTPSServer;
  std::unique_ptr<platform::TcpServer> WSServer;
  std::unique_ptr<platform::TcpServer> WSSServer;

  // In this order at start-up: the TLS handlers, the two HTTP listeners with the gate and the
  // router, the two WebSocket listeners.
  void CreateSSLHandlers();
  void CreateHTTPServers();
  void CreateWSServers();
  // TLS files (when SSL is Yes), bindings (all addresses, or each address of LocalIP), keep-alive,
  // deferred accepts on the HTTP ports while MaxHTTPConnectionsIP is 0 (a client that sends
  // nothing is taken in a second after it connected), then activation in the order HTTP, WS and,
  // with SSL, HTTPS, WSS. A failure is logged as "Error starting game server: " + message; the
  // listeners activated before it stay active.
  void StartListeners();
  // "HTTP Listening #n", "HTTPS Listening #n", "WS Listening #n", "WSS Listening #n", n counting
  // from 1 per listener in binding order; a binding's further accept threads are "#n.2", "#n.3"...
  void NameListenerThreads();
  // Deactivates and frees HTTPServer, WSServer, HTTPSServer, WSSServer, in that order.
  void FreeListeners();
  void FreeSSLHandlers();

  // The TLS library's question for the key's password: the current SSLPassword setting.
  static std::string OnGetPassword();
};

// The listeners of the running service.
extern TWebListeners WebListeners;
