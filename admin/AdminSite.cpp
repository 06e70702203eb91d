/*
 * Answers the console's HTTP requests. AdminCommandGet works out scheme and client address, brings
 * the path into one lower-cased form and picks the branch: the page from BuildAdminPage, a held
 * file through ServeHeld, the API reference, or a download. AdminFiles loads the held files on
 * first use, and the set is not changed afterwards. For a download, FindAdminDownload trades the
 * link's key for a path, then ServeAdminDownload copies a store's database under LockDatabaseFile,
 * or takes any other file as it is, and streams it with SendFileBody.
 */
#include "admin/AdminSite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TAdminData.h"
#include "accounts/TPlayerData.h"
#include "admin/DatabaseCopy.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/Crc32.h"
#include "base/NetHelpers.h"
#include "base/TMemFile.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "base/XmlText.h"
#include "platform/HttpDate.h"
#include "platform/NetError.h"
#include "platform/ShellFolders.h"
#include "sessions/PlayerSite.h"
#include "net/TrustedProxy.h"
#include "sessions/RequestParams.h"
#include "settings/SystemSettings.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"
#include "settings/TSysVar.h"
#include "tables/RingGamesDB.h"
#include "tournaments/TournamentsDB.h"

namespace {

const char* const kAdminVersion = "7.33";
constexpr size_t kDownloadChunk = 256 * 1024;

// The held files: the five sources and the eighteen images, each keyed by its name (any case).
struct AdminFileSet {
  std::map<std::string, std::unique_ptr<TMemFile>, TextLess> Files, Images;
  uint32_t Crc = 0;
};

// The set is built by the first caller; C++ makes others that arrive meanwhile wait for the
// finished static. If loading throws, the static stays unbuilt and the next call tries again.
const AdminFileSet& AdminFiles() {
  static const AdminFileSet set = [] {
    AdminFileSet s;
    const std::pair<const char*, const char*> sources[] = {{"AdminHtm", "text/html"},
                                                           {"AJQueryMinJs", "application/javascript"},
                                                           {"AdminMinCss", "text/css"},
                                                           {"AdminMinJs", "application/javascript"},
                                                           {"AManifest", "application/manifest+json"}};
    for (const auto& [name, mime] : sources) {
      auto file = std::make_unique<TMemFile>(name, true, mime);
      s.Crc += file->Crc();
      s.Files[name] = std::move(file);
    }
    // The images are built in under "AdminImage" + their name, beside the player client's own.
    const char* const images[] = {"Checked", "Close",  "CloseHover", "Drive",  "Folder",     "Grad16H",
                                  "Grad32H", "Grad16", "Grad20",     "Grad25", "Grad30",     "Grad35",
                                  "Grad40",  "Loader", "MobileIcon", "RadioChecked", "Resize", "Unchecked"};
    for (const char* name : images)
      s.Images[name] = std::make_unique<TMemFile>(std::string("AdminImage") + name, true, "image/png");
    return s;
  }();
  return set;
}

struct ClientAddr {
  std::string IP, Proxy;
};

// Gives the client's address and, when a proxy passed the request on, the proxy's own. The header
// is believed only from a peer that ProxyHeaderTrusted accepts, since a client connecting directly
// can write anything into it. A blank ProxyIPHeader, another peer or a missing header gives the
// peer with an empty Proxy.
ClientAddr AddressOfRequest(platform::NetConnection& connection, const platform::HttpRequest& request) {
  const std::string header = Trim(SysVars::ProxyIPHeader->sValue());
  const std::string peer = connection.PeerIP();
  if (!header.empty() && ProxyHeaderTrusted(peer))
    if (const std::string* value = request.FindHeader(header)) return {*value, peer};
  return {peer, std::string()};
}

void NotFoundEmpty(platform::HttpResponse& response) {
  response.ResponseNo = 404;
  response.ContentText.clear();
}

void ServeHeld(const std::map<std::string, std::unique_ptr<TMemFile>, TextLess>& held, const std::string& name,
               const platform::HttpRequest& request, platform::HttpResponse& response, const std::string& client) {
  auto it = held.find(name);
  if (it == held.end()) {
    NotFoundEmpty(response);
    return;
  }
  // Each link carries the files' version and checksum: a browser may keep what it got.
  ServeMemFile(*it->second, request, response, client, true);
}

// Sends a server file as the body, read in pieces, without keeping it in memory.
void SendFileBody(platform::NetConnection& connection, platform::HttpResponse& response, const std::string& path,
                  const std::string& downloadName) {
  // The pointer closes the file on each way out, also when a Write throws. Size and type come from
  // the open handle, so they belong to the very file that is read even if the path is replaced
  // meanwhile. The regular-file test is needed because fopen can open a directory.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  struct stat st {};
  if (!file || ::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error("cannot open the file");
  response.ContentType = "application/octet-stream";
  response.CharSet = "utf-8";
  response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
  response.SetHeader("Content-Disposition", "attachment; filename=\"" + downloadName + "\"");
  response.CloseConnection = true;  // the body goes out here, and the connection ends with it
  // The head is built after the headers above are set and promises exactly st_size bytes, which
  // the loop below has to deliver. Errors thrown before this line leave the connection without a
  // byte written.
  connection.Write(response.HeadText(static_cast<size_t>(st.st_size)), 10000);
  std::string buffer(kDownloadChunk, '\0');
  // Counts down from the promised size, so bytes appended to the file meanwhile are not sent. A
  // file of 600000 bytes goes out as 262144, 262144 and 75712.
  size_t left = static_cast<size_t>(st.st_size);
  while (left > 0) {
    const size_t n = std::fread(buffer.data(), 1, std::min(left, buffer.size()), file.get());
    // Nothing read with bytes still owed means a read error or a file that shrank; without the
    // throw the loop would never end.
    if (n == 0) throw std::runtime_error("read error");
    connection.Write(std::string_view(buffer.data(), n), 10000);
    left -= n;
  }
  response.HandOff();
}

// The part after the last slash, made fit for the quoted file name in Content-Disposition: a quote
// would end the name early and a line break would end the header line, so both become "_", as do
// the other characters below 0x20. /data/a"b.txt gives a_b.txt.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return name;
}

// Sends a server file. A store's database is copied first under a short hold of its lock (SQLite's
// backup), and the copy is sent: the store's writer never waits for a slow client.
void ServeAdminDownload(platform::NetConnection& connection, platform::HttpResponse& response, const std::string& Admin,
                        const std::string& Path) {
  std::string sent = Path;
  // Stays empty when no copy is made; the three clean-up places below remove a file only when it
  // is set.
  std::string copy;
  try {
    if (LockDatabaseFile(Path, true)) {
      std::string error;
      try {
        // Set before the copying starts, so that a half-written copy is removed too when
        // CopyDatabaseFile fails.
        copy = TemporaryDatabaseCopyPath(Path);
        error = CopyDatabaseFile(Path, copy);
      } catch (...) {
        LockDatabaseFile(Path, false);
        throw;
      }
      // The lock is released before the error is looked at: the throw would otherwise leave the
      // store locked. The inner catch does the same for exceptions.
      LockDatabaseFile(Path, false);
      if (!error.empty()) throw std::runtime_error(error);
      sent = copy;
    }
    SendFileBody(connection, response, sent, BaseName(Path));
    LogEvent("Admin", Admin + " downloaded " + Path);
  } catch (const platform::NetError&) {
    if (!copy.empty()) ::unlink(copy.c_str());
    throw;
  } catch (const std::exception& e) {
    if (!copy.empty()) ::unlink(copy.c_str());
    LogError(std::string("Admin file download error (") + e.what() + ") - " + Path);
    throw;
  }
  if (!copy.empty()) ::unlink(copy.c_str());
}

}  // namespace

uint32_t AdminFilesCrc() { return AdminFiles().Crc; }
size_t AdminFileCount() { return AdminFiles().Files.size(); }
size_t AdminImageCount() { return AdminFiles().Images.size(); }

std::string BuildAdminPage(bool UseSSL) {
  char crcText[16];
  std::snprintf(crcText, sizeof crcText, "%08X", AdminFilesCrc());
  const std::string version = URLEncode(kAdminVersion);
  const std::string query = "&amp;Ver=" + version + "&amp;Crc=" + crcText;
  // The secure WebSocket port is named only for a secure page with ProxyWSS off. With ProxyWSS on,
  // the page gets WSPort even when UseSSL is true.
  const std::string wsPort =
      (!UseSSL || SysVars::ProxyWSS->bValue()) ? SysVars::WSPort->sValue() : SysVars::WSSPort->sValue();
  const std::string lines[] = {
      "<!DOCTYPE html>",
      "<html style=\"width: 100%; height: 100%; overflow: hidden;\">",
      "  <head>",
      "    <title>Drovix Admin</title>",
      "    <meta charset=\"UTF-8\">",
      "    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">",
      "    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <meta name=\"mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <link rel=\"manifest\" href=\"AdminSource?Name=AManifest\">",
      "    <link href=\"AdminSource?Name=AdminMinCss" + query + "\" rel=\"stylesheet\" type=\"text/css\" />",
      "    <style type=\"text/css\">",
      "      body { font: 0.9em Arial, sans-serif; height: 100%; margin: 0; padding: 0; overflow: hidden; }",
      "      .centerpanel { position: absolute; overflow: hidden; }",
      "      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 "
      "url(\"AdminImage?Name=Loader\") no-repeat center; }",
      "      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }",
      "      #client_div div, #client_div table, #client_div canvas { position: absolute; }",
      "    </style>",
      "    <script>",
      "      var params = {};",
      "      params.wsPort = " + std::to_string(std::atoi(wsPort.c_str())) + ";",
      "      params.useSSL = \"" + JsEscape(UseSSL ? "Yes" : "No") + "\";",
      "    </script>",
      "    <script src=\"AdminSource?Name=AJQueryMinJs" + query + "\" type=\"text/javascript\"></script>",
      "    <script src=\"AdminSource?Name=AdminMinJs" + query + "\" type=\"text/javascript\"></script>",
      "  </head>",
      "  <body>",
      "    <div id=\"client_div\" class=\"centerpanel\"></div>",
      "    <script>if (\"WebSocket\" in window == false) alert(\"Error: this browser does not support WebSockets\");</script>",
      "    <script>$(window).on(\"load\", function(){$(\"#client_div\").load(\"AdminSource?Name=AdminHtm" + query +
          "\", admin);});</script>",
      "  </body>",
      "</html>",
  };
  std::string page;
  for (const std::string& line : lines) {
    if (!page.empty()) page += "\r\n";
    page += line;
  }
  return page;
}

// Asks the sessions in turn until one accepts the key through TakeDownload, which also fills Path.
// A blank key, as from a request without the parameter, is refused before any session is asked. A
// session that ended after its key was listed opens as null and is passed over.
bool FindAdminDownload(const std::string& Key, std::string& Admin, std::string& Path) {
  if (Key.empty() || !AdminSessions) return false;
  for (const std::string& id : AdminSessions->GetKeys()) {
    DXHold<TAdminSession> session(AdminSessions->GetKeyObject(id));
    if (!session) continue;
    if (!session->TakeDownload(Key, Path)) continue;
    Admin = session->UserName();
    return true;
  }
  return false;
}

bool LockDatabaseFile(const std::string& Path, bool Lock) {
  struct Store {
    const char* File;
    void (*Hold)(bool);
  };
  // The lambdas look at the managers at call time, so the static table may be built before they
  // exist. A manager that is still null is skipped, yet the path counts as a store's file and true
  // is returned.
  static const Store stores[] = {
      {"Accounts.db", [](bool l) { if (AccountsManager) AccountsManager->LockDatabase(l); }},
      {"AdminData.db", [](bool l) { if (AdminData) AdminData->LockDatabase(l); }},
      {"Blacklist.db", [](bool l) { LockBlacklist(l); }},
      {"EMailLists.db", [](bool l) { LockEmailLists(l); }},
      {"Language.db", [](bool l) { if (LanguageDB) LanguageDB->LockDatabase(l); }},
      {"PlayerData.db", [](bool l) { if (PlayerData) PlayerData->LockDatabase(l); }},
      {"RingGames.db", [](bool l) { LockRingGamesDB(l); }},
      {"System.db", [](bool l) { if (SystemDB) SystemDB->LockDatabase(l); }},
      {"Tournaments.db", [](bool l) { LockTournamentsDB(l); }},
  };
  const std::string folder = GlobalVar->DataFolder();
  for (const Store& store : stores) {
    // The whole path must match, so a file of the same name in another folder is not locked. The
    // folder is joined without a separator and has to end with one.
    if (!SameText(Path, folder + store.File)) continue;
    store.Hold(Lock);
    return true;
  }
  return false;
}

void AdminCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                     platform::HttpResponse& response, bool IsLocal) {
  const bool useSSL =
      connection.LocalPort() == SysVars::HTTPSPort->iValue() || (SysVars::ProxyWSS->bValue() && !IsLocal);
  const ClientAddr client = AddressOfRequest(connection, request);
  const std::string clientText = IPWithProxyText(client.IP, client.Proxy);
  const TRequestParams params(request.Query);
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string lower = LowerCase(path);
  response.ContentType = "text/html";
  response.CharSet = "utf-8";
  // Tested first, so the page wins if AdminPath is set to one of the fixed names below.
  if (lower == "\\" + LowerCase(SysVars::AdminPath->sValue())) {
    response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
    response.SetHeader("Last-Modified", platform::HttpDateText(HttpSeconds(FileDateTime(platform::ExecutablePath()))));
    response.ContentText = BuildAdminPage(useSSL);
  } else if (lower == "\\adminimage") {
    ServeHeld(AdminFiles().Images, params.Value("Name"), request, response, clientText);
  } else if (lower == "\\adminsource") {
    ServeHeld(AdminFiles().Files, params.Value("Name"), request, response, clientText);
  } else if (lower == "\\adminapi") {
    // The remote API's reference page (plain Markdown text).
    static const TMemFile reference("AdminApiReference", true, "text/plain");
    ServeMemFile(reference, request, response, clientText);
  } else if (lower == "\\admindownload") {
    std::string admin, file;
    if (!FindAdminDownload(params.Value("Key"), admin, file)) {
      NotFoundEmpty(response);
      return;
    }
    ServeAdminDownload(connection, response, admin, file);
  } else {
    response.ResponseNo = 404;
    // The path comes from the request and the answer is HTML, so it is escaped; markup in it would
    // otherwise be taken as part of the page.
    response.ContentText = "Invalid admin command: " + XmlEscape(path);
  }
}
