#pragma once
// A raw TCP server over a TcpListener, in the shape its handlers are written for: a connect
// handler once, an execute handler again and again while the connection lives (until a step
// ends them, EndSteps), and a disconnect handler at the end (also after the connect or an execute
// step threw). Whatever protocol runs on the connection (the WebSocket handshake and framing, the
// HTTP reader of HttpServer) is the handlers' own.
//
// Started, the server drives its connections with a ConnectionLoop: the connect handler and the
// steps up to the first wait run on the listener's thread, and a step's wait (WaitInput) parks
// the connection in the loop, which runs its next step on one of its workers once input comes,
// it is woken, or the wait's deadline passes. No thread and no descriptor but its socket is held
// by a connection between its steps. A TLS connection's handshake runs in its first steps, before
// the execute handler's, and waits for the client parked in the same way.
#include <functional>
#include <memory>

#include "platform/ConnectionLoop.h"
#include "platform/TcpListener.h"

namespace platform {

class TcpServer {
 public:
  using Handler = std::function<void(NetConnection&)>;

  TcpServer() = default;
  ~TcpServer() { Stop(); }

  TcpListener Listener;  // bindings, TLS, thread naming
  ConnectionLoop Loop;   // worker bounds and thread names; started and stopped with the server
  Handler OnConnect;
  Handler OnExecute;
  Handler OnDisconnect;
  // Told of a connection that cannot be watched while it waits (the process is out of descriptors,
  // epoll watches or memory): at its first wait, or before its connect handler when it cannot be
  // attached at all. The connection ends after it returns.
  Handler OnRefused;
  // Runs on a listener's thread once its connection went to the loop (the thread serves others
  // next).
  Handler OnHandedOff;
  // The whole TLS handshake of a connection (counted from its first step).
  int TlsHandshakeMs = 5000;

  void Start();
  void Stop() {
    Listener.Stop();
    Loop.Stop();
  }
  bool Active() const { return Listener.Active(); }

  // Serves one connection as a connection thread of Start() does, in the calling thread alone
  // (its waits block there).
  void Serve(NetConnection& connection);

 private:
  void Take(const std::shared_ptr<NetConnection>& connection);
  // Runs steps until the connection parks (false) or has ended (true).
  bool RunSteps(NetConnection& connection);
  void Finish(NetConnection& connection);
};

}  // namespace platform
