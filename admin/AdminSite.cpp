#include "admin/AdminSite.h"

#include "base/XmlText.h"

// The console page, its files and downloads are not served yet: every console path is an unknown
// console command.
void AdminCommandGet(platform::NetConnection&, const platform::HttpRequest& request, platform::HttpResponse& response,
                     bool) {
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  response.ResponseNo = 404;
  response.ContentText = "Invalid admin command: " + XmlEscape(path);
}
