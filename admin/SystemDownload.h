#pragma once
// The console's view of the server's folders: the folder browser (SystemBrowseStart, its
// double-click SystemEditBrowse, and SystemBrowse, which lists one folder) and SystemBrowseDownload,
// which prepares the one pending download of a console session (a random key and the file) that
// the console then fetches from its web site as "AdminDownload?Key=" + key.
//
// An administrator with only the data-folder right stays inside the data folder: every path is
// resolved (links followed) before it is compared with the resolved data folder.
#include <string>

#include "base/Json.h"

class TAdminSession;

void SystemBrowseStart(TAdminSession& Session, const TPacket& Packet);
void SystemEditBrowse(TAdminSession& Session, const TPacket& Packet);
// Lists Path (a folder ending in "/", or "" for the list of roots) and sends "SystemBrowse".
void SystemBrowse(TAdminSession& Session, const std::string& Title, const std::string& Type, std::string Path,
                  const std::string& Select);
void SystemBrowseDownload(TAdminSession& Session, const TPacket& Packet);
