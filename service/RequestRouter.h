#pragma once
// Where every admitted HTTP request goes: paths that, with "/" turned into "\" and lower-cased, are
// "\" + AdminPath or begin with "\admin" go to the console site, everything else to the player site.
// The only part of the web layer that names the sites, so it lives with the service, which installs
// it into the listeners at start. A HEAD request to a route that acts ("/" + APIPath, the console's
// "/AdminDownload") is answered 405 with its Allow header and runs nothing.
#include <cstdint>

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

void RouteRequest(platform::NetConnection& connection, const platform::HttpRequest& request,
                  platform::HttpResponse& response);

// The most body bytes a request may bring, decided from its head before any byte of the body is
// read (the listeners answer a larger Content-Length with 413 at once, and never read a body a
// route does not take):
//   - kFormBodyLimit (64 KiB) for a POST to "/" (the player site's site-password form, which posts
//     back to the start page) and for any request to "/" + APIPath (the remote API);
//   - 0 for every other request, console paths included.
// Paths compare as the router compares them (decoded, "/" as "\", lower-cased). A route that comes
// to need a body gets its own entry here, with its own limit.
uint64_t RequestBodyLimit(const platform::HttpRequest& request);

constexpr uint64_t kFormBodyLimit = 64 * 1024;
