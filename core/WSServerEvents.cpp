/*
 * Names the handling thread after its peer, hooks the traffic intercept in before any TLS
 * handshake starts, and clears the name when the connection ends.
 */
#include "core/WSServerEvents.h"

#include "core/InterceptEvents.h"
#include "crashreport/ThreadNames.h"

void WSServerEvents::OnConnect(platform::NetConnection& connection) {
  AssignThreadName(CurrentThreadId(), "WebSocket Connect (" + connection.PeerIP() + ")");
  connection.Intercept = &TrafficIntercept;
  if (connection.IsTls()) connection.StartTls(platform::DeadlineAfter(kHandshakeMs));
}

void WSServerEvents::OnDisconnect(platform::NetConnection&) { AssignThreadName(CurrentThreadId(), ""); }
