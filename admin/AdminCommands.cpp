#include "admin/AdminCommands.h"

#include <string>
#include <unordered_map>

#include "admin/AdminLogin.h"
#include "admin/ConnectionViews.h"
#include "admin/ServerCommands.h"
#include "admin/SystemDownload.h"
#include "base/UnicodeText.h"

TAdminHandler FindAdminCommand(std::string_view Name) {
  static const std::unordered_map<std::string, TAdminHandler, TextHash, TextEqual> table = {
      {"AdminLoginRequest", &AdminLoginRequest},
      {"AdminLogin", &AdminLogin},
      {"AdminReconnect", &AdminReconnect},
      {"AdminRightsInit", &AdminRightsInit},
      {"AdminRightsProfiles", &AdminRightsProfiles},
      {"AdminRightsSet", &AdminRightsSet},
      {"AdminConnectionsInit", &AdminConnectionsInit},
      {"ConnectionsInit", &ConnectionsInit},
      {"ServerInfo", &ServerInfo},
      {"StatusUpdate", &StatusUpdate},
      {"SystemBrowseDownload", &SystemBrowseDownload},
  };
  auto it = table.find(std::string(Name));
  return it == table.end() ? nullptr : it->second;
}
