#include "service/RequestRouter.h"

#include "admin/AdminSite.h"
#include "base/NetHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/PlayerSite.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

void RouteRequest(platform::NetConnection& connection, const platform::HttpRequest& request,
                  platform::HttpResponse& response) {
  const bool isLocal = IsLocalHost(request.Host());
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  path = LowerCase(path);
  const std::string adminPath = LowerCase(SysVars::AdminPath->sValue());
  if (path == "\\" + adminPath || path.rfind("\\admin", 0) == 0) {
    AdminCommandGet(connection, request, response, isLocal);
  } else {
    PlayerCommandGet(connection, request, response, isLocal);
  }
}
