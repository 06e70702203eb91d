#pragma once
// A raw TCP server over a TcpListener, in the shape its handlers are written for: a connect
// handler once, an execute handler again and again while the connection lives, and a disconnect
// handler at the end (also after the connect or an execute step threw). Whatever protocol runs on
// the connection (the WebSocket handshake and framing) is the handlers' own.
#include <functional>

#include "platform/TcpListener.h"

namespace platform {

class TcpServer {
 public:
  using Handler = std::function<void(NetConnection&)>;

  TcpServer() = default;
  ~TcpServer() { Stop(); }

  TcpListener Listener;  // bindings, TLS, thread naming
  Handler OnConnect;
  Handler OnExecute;
  Handler OnDisconnect;
  // Told of a connection refused before its connect handler because it could not get its wake-up
  // descriptor (the process is out of descriptors); the socket closes after it returns.
  Handler OnRefused;

  void Start();
  void Stop() { Listener.Stop(); }
  bool Active() const { return Listener.Active(); }

  // Serves one connection as a connection thread of Start() does.
  void Serve(NetConnection& connection);
};

}  // namespace platform
