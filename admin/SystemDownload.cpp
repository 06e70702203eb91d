#include "admin/SystemDownload.h"

#include <sys/stat.h>

#include "admin/TAdminSession.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "settings/TGlobalVar.h"

void SystemBrowseDownload(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("sysDownload")) {
    Session.AdminMessage("You do not have download rights on the server");
    return;
  }
  const bool allFolders = Session.AdminRead("sysAllFolders");
  if (!allFolders && !Session.AdminRead("sysDataFolder")) return;
  std::string path = Trim(Packet.Value("Path"));
  const std::string name = Trim(Packet.Value("Name"));
  if (path.empty() || name.empty() || path.find("..") != std::string::npos || name.find("..") != std::string::npos ||
      name.find_first_of("\\/") != std::string::npos)
    return;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.back() != '/') path += '/';
  if (path.compare(0, GlobalVar->DataFolder().size(), GlobalVar->DataFolder()) != 0 && !allFolders) return;
  const std::string file = path + name;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Session.AdminMessage("File not found: " + file);
    return;
  }
  const std::string key = RandomHex(10);
  Session.SetDownload(key + "=" + file);
  TPacket answer;
  answer.AddText("Command", "SystemBrowseDownload");
  answer.AddText("HRef", "AdminDownload?Key=" + key);
  answer.AddText("Name", name);
  Session.SendPacket(answer);
}
