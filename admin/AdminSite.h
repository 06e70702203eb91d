#pragma once
// The console's web site: the router hands it every HTTP request whose path, with "/" turned into
// "\" and lower-cased, is "\" + AdminPath or begins with "\admin". It serves the console page (built
// per request with the WebSocket port and scheme the browser must use), the console's five source
// files and eighteen images from memory, and the one-off download links a console prepares.
// IsLocal: the Host header names this machine ("localhost", "127.0.0.1", "[::1]").
#include <cstdint>
#include <string>

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"

void AdminCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                     platform::HttpResponse& response, bool IsLocal);

// The console page.
std::string BuildAdminPage(bool UseSSL);
// The wrapping sum of the five source files' CRC-32 values (the page links' "Crc").
uint32_t AdminFilesCrc();
// How many source files and images are held (5 and 18 once loaded).
size_t AdminFileCount();
size_t AdminImageCount();

// True when a console session holds a pending download with that key: its user name and the path.
bool FindAdminDownload(const std::string& Key, std::string& Admin, std::string& Path);
// Takes (true) or releases (false) the database lock of the store whose file is Path; any other
// path: nothing. True when Path is a store's file.
bool LockDatabaseFile(const std::string& Path, bool Lock);
