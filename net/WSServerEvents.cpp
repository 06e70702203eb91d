#include "net/WSServerEvents.h"

#include "crashreport/ThreadNames.h"
#include "net/InterceptEvents.h"

void WSServerEvents::OnConnect(platform::NetConnection& connection) {
  AssignThreadName(CurrentThreadId(), "WebSocket Connect (" + connection.PeerIP() + ")");
  connection.Intercept = &TrafficIntercept;
  if (connection.IsTls()) connection.StartTls(platform::DeadlineAfter(kHandshakeMs));
}

void WSServerEvents::OnDisconnect(platform::NetConnection&) { AssignThreadName(CurrentThreadId(), ""); }
