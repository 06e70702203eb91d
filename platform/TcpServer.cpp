#include "platform/TcpServer.h"

#include "platform/NetError.h"

namespace platform {

void TcpServer::Start() {
  Listener.OnTake = [this](const std::shared_ptr<NetConnection>& c) { Take(c); };
  Loop.Start([this](const std::shared_ptr<NetConnection>& c) {
    if (RunSteps(*c)) Finish(*c);
  });
  try {
    Listener.Start();
  } catch (...) {
    Loop.Stop();
    throw;
  }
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
    if (!connection.StepsEnded()) connection.StepTls(TlsHandshakeMs);
    while (OnExecute && connection.Connected() && !connection.StepsEnded()) OnExecute(connection);
  } catch (...) {
    RunDisconnect(OnDisconnect, connection);
    throw;
  }
  RunDisconnect(OnDisconnect, connection);
}

void TcpServer::Take(const std::shared_ptr<NetConnection>& connection) {
  NetConnection& c = *connection;
  try {
    Loop.Attach(connection);
  } catch (const NetError&) {
    if (OnRefused) {
      try {
        OnRefused(c);
      } catch (...) {
      }
    }
    c.Data.reset();
    c.Close();
    return;
  }
  try {
    (void)c.ClaimOwner();  // loop-driven: no descriptor to fail on
    if (OnConnect) OnConnect(c);
  } catch (...) {
    Finish(c);
    throw;
  }
  if (RunSteps(c)) {  // a step that threw has finished the connection
    Finish(c);
    return;
  }
  if (OnHandedOff) {
    try {
      OnHandedOff(c);
    } catch (...) {
    }
  }
}

bool TcpServer::RunSteps(NetConnection& connection) {
  try {
    while (OnExecute && connection.Connected() && !connection.StepsEnded()) {
      (void)connection.ClaimOwner();
      // A TLS connection's handshake runs in its first steps, parked while it waits for the peer.
      if (connection.StepTls(TlsHandshakeMs)) OnExecute(connection);
      Deadline deadline;
      if (!connection.TakeParkRequest(&deadline)) continue;
      bool resumed;
      try {
        resumed = Loop.Park(connection, deadline);
      } catch (const NetError&) {
        // It cannot wait in the loop: it ends here.
        if (OnRefused) {
          try {
            OnRefused(connection);
          } catch (...) {
          }
        }
        return true;
      }
      // Parked: from here on the connection may already be in another thread's step.
      if (!resumed) return false;
    }
  } catch (...) {
    Finish(connection);
    throw;
  }
  return true;
}

void TcpServer::Finish(NetConnection& connection) {
  RunDisconnect(OnDisconnect, connection);
  connection.StepState.reset();
  connection.Data.reset();
  connection.Close();
  Loop.Retire(connection);
}

}  // namespace platform
