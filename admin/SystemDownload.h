#pragma once
// SystemBrowseDownload: prepares the one pending download of a console session (a random key and
// the file), which the console then fetches from its web site as "AdminDownload?Key=" + key.
#include "base/Json.h"

class TAdminSession;

void SystemBrowseDownload(TAdminSession& Session, const TPacket& Packet);
