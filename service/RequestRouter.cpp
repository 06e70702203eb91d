#include "service/RequestRouter.h"

#include "admin/AdminSite.h"
#include "base/NetHelpers.h"
#include "base/UnicodeText.h"
#include "net/HTTPServerEvents.h"
#include "sessions/PlayerSite.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The path as the routes compare it: "/" turned into "\", lower-cased.
std::string RoutePath(const platform::HttpRequest& request) {
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  return LowerCase(path);
}

}  // namespace

void RouteRequest(platform::NetConnection& connection, const platform::HttpRequest& request,
                  platform::HttpResponse& response) {
  // HEAD asks for the head of a GET and must change nothing: the routes that act (the remote API's
  // commands, a console download, which uses up its key) refuse it rather than run for it.
  if (request.Method == "HEAD") {
    const std::string path = RoutePath(request);
    const char* allow = path == "\\" + LowerCase(SysVars::APIPath->sValue()) ? "GET, POST"
                        : path == "\\admindownload"                           ? "GET"
                                                                               : nullptr;
    if (allow) {
      response.ResponseNo = 405;
      response.SetHeader("Allow", allow);
      response.ContentType = "text/plain";
      response.CharSet = "utf-8";
      response.ContentText.clear();
      return;
    }
  }
  const bool isLocal = IsLocalHost(request.Host());
  // The gate's console exemption asks the same question, so it holds for exactly these paths.
  if (HTTPServerEvents::IsConsolePath(request.Document)) {
    AdminCommandGet(connection, request, response, isLocal);
  } else {
    PlayerCommandGet(connection, request, response, isLocal);
  }
}

uint64_t RequestBodyLimit(const platform::HttpRequest& request) {
  if (HTTPServerEvents::IsConsolePath(request.Document)) return 0;
  const std::string path = RoutePath(request);
  if (path == "\\" + LowerCase(SysVars::APIPath->sValue())) return kFormBodyLimit;
  if (path == "\\" && request.Method == "POST") return kFormBodyLimit;
  return 0;
}
