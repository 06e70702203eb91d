#pragma once
// The console's web site: the router hands it every HTTP request whose path, with "/" turned into
// "\" and lower-cased, is "\" + AdminPath or begins with "\admin". IsLocal: the Host header names
// this machine ("localhost", "127.0.0.1", "[::1]").
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

void AdminCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                     platform::HttpResponse& response, bool IsLocal);
