#pragma once
// The handlers of both WebSocket listeners. So far the transport's part of the connect handler:
// the thread's name "WebSocket Connect (" + peer + ")", the byte counter, and on the secure
// listener the TLS handshake (bounded as a whole). The opening handshake, its refusals and the
// hand-off to the player and console sides come after it; without them a connection ends here.
#include "platform/NetConnection.h"

class WSServerEvents {
 public:
  static constexpr int kHandshakeMs = 5000;

  static void OnConnect(platform::NetConnection& connection);
  static void OnDisconnect(platform::NetConnection& connection);
};
