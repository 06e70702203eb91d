#pragma once
// The console side of the WebSocket listeners: what the handshake hands an upgraded "/admin"
// connection to. Until the console's sessions exist, a console connection is answered (the
// handshake's 101) and then closed with a normal close frame.
#include <string>

#include "platform/NetConnection.h"

void AdminConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP);
int AdminExecute(platform::NetConnection& Context);
void AdminDisconnect(platform::NetConnection& Context);
