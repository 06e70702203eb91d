#include "platform/TcpServer.h"

namespace platform {

void TcpServer::Start() {
  Listener.OnConnection = [this](NetConnection& c) { Serve(c); };
  Listener.Start();
}

void TcpServer::Serve(NetConnection& connection) {
  if (!connection.ClaimOwner()) {
    if (OnRefused) {
      try {
        OnRefused(connection);
      } catch (...) {
      }
    }
    connection.Close();
    return;
  }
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
