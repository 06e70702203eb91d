#pragma once
// Where every admitted HTTP request goes: paths that, with "/" turned into "\" and lower-cased, are
// "\" + AdminPath or begin with "\admin" go to the console site, everything else to the player site.
// The only part of the web layer that names the sites, so it lives with the service, which installs
// it into the listeners at start.
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

void RouteRequest(platform::NetConnection& connection, const platform::HttpRequest& request,
                  platform::HttpResponse& response);
