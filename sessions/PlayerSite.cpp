#include "sessions/PlayerSite.h"

#include "base/XmlText.h"
#include "settings/TGlobalVar.h"

// The client page, the API, the media routes and the web folder are not served yet: while the game
// server runs every path is an unknown command.
void PlayerCommandGet(platform::NetConnection&, const platform::HttpRequest& request, platform::HttpResponse& response,
                      bool) {
  if (!GlobalVar || !GlobalVar->Running()) {
    response.ResponseNo = 503;
    return;
  }
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  response.ResponseNo = 404;
  response.ContentText = "Invalid command: " + XmlEscape(path);
}
