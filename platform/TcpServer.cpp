#include "platform/TcpServer.h"

namespace platform {

void TcpServer::Start() {
  Listener.OnConnection = [this](NetConnection& c) { Serve(c); };
  Listener.Start();
}

void TcpServer::Serve(NetConnection& connection) {
  struct Disconnect {
    TcpServer* server;
    NetConnection& connection;
    ~Disconnect() {
      if (!server->OnDisconnect) return;
      try {
        server->OnDisconnect(connection);
      } catch (...) {
      }
    }
  } disconnect{this, connection};
  if (OnConnect) OnConnect(connection);
  if (!OnExecute) return;
  while (connection.Connected()) OnExecute(connection);
}

}  // namespace platform
