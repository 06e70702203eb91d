#include "platform/TcpServer.h"

namespace platform {

void TcpServer::Start() {
  Listener.OnConnection = [this](NetConnection& c) { Serve(c); };
  Listener.Start();
}

void TcpServer::Serve(NetConnection& connection) {
  connection.ClaimOwner();
  try {
    if (OnConnect) OnConnect(connection);
    while (OnExecute && connection.Connected()) OnExecute(connection);
  } catch (...) {
    RunDisconnect(OnDisconnect, connection);
    throw;
  }
  RunDisconnect(OnDisconnect, connection);
}

}  // namespace platform
