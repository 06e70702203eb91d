#pragma once
// The player web site: every HTTP request the router does not give to the console site. While the
// game server is stopped it answers 503 to every path.
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

void PlayerCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                      platform::HttpResponse& response, bool IsLocal);
