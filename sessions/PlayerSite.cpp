/*
 * Answers players' HTTP requests. PlayerCommandGet works out the client's address, picks a route
 * from the lower-cased path and lets it fill the response: the start page, the remote API, an
 * avatar, a built-in image, sound or source, or else a file under WebRoot. Routes that find a file
 * end in ServeMemFile, which handles caching headers, the 304 answer, gzip, sending and the log
 * line. Names that lead to the disk pass IsSafeWebPath first. GlobalVar, InvalidLogins,
 * ConnectData and the settings are used without null tests, so they must exist before the first
 * request.
 */
#include "sessions/PlayerSite.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/Gzip.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlText.h"
#include "net/TConnectData.h"
#include "net/TInvalidLogins.h"
#include "net/TrustedProxy.h"
#include "platform/HttpDate.h"
#include "platform/NetError.h"
#include "platform/ReadFile.h"
#include "platform/ShellFolders.h"
#include "sessions/ClientFiles.h"
#include "sessions/ClientPage.h"
#include "sessions/MediaFiles.h"
#include "sessions/WebFileCache.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

// Null until another part of the program installs it; until then APIRoute answers 501.
TProcessAPI ProcessAPIHook = nullptr;
// Fills in the avatar setting of a player and returns false when there is no account. While it is
// null, each avatar request gets a 404.
TAvatarFileLookup AvatarFileLookup = nullptr;

namespace {

// Both limits go to the WebRoot cache: 64 MiB for one file and 256 MiB for the cache as a whole,
// room for four files of the largest size.
constexpr size_t kMaxWebFileBytes = 64 * 1024 * 1024;
constexpr size_t kMaxWebRootCacheBytes = 256 * 1024 * 1024;

// The addresses of a request: the proxy header's value when the setting names one and it came,
// the socket's peer otherwise.
struct ClientAddress {
  std::string IP;
  // The socket's peer when IP was taken from the header; empty when the client is the peer itself.
  std::string Proxy;
  std::string Text() const { return IPWithProxyText(IP, Proxy); }
};

// The header counts only if the setting names one, the peer is accepted as a proxy and the value
// is not blank; in all other cases the peer's address stands. Any client can send such a header,
// and the count of failed logins goes by the resulting IP.
ClientAddress AddressOf(platform::NetConnection& connection, const platform::HttpRequest& request) {
  const std::string header = Trim(SysVars::ProxyIPHeader->sValue());
  const std::string peer = connection.PeerIP();
  if (!header.empty() && ProxyHeaderTrusted(peer)) {
    if (const std::string* value = request.FindHeader(header)) {
      const std::string named = Trim(*value);
      if (!named.empty()) return {named, peer};
    }
  }
  return {peer, std::string()};
}

// A comparison whose time does not tell how much of the password was right.
bool SameSecret(const std::string& a, const std::string& b) {
  // Different lengths already make the result unequal. Without this, the zero padding below would
  // let "ab" equal "ab" followed by a zero byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::string& longer = a.size() >= b.size() ? a : b;
  // Runs to the end of the longer text and collects the differences with OR; leaving at the first
  // one would bring back the difference in time.
  for (size_t i = 0; i < longer.size(); ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

void NotFound(platform::HttpResponse& response) {
  response.ResponseNo = 404;
  response.ContentText.clear();
}

void StartPage(platform::HttpResponse& response, const TRequestParams& params, const ClientAddress& client,
               bool secureClient) {
  int lang = TextToInt(params.Value("Language"), 0);
  // A missing, unreadable or disabled language falls back to slot 0, so later lookups use a slot
  // that is in service.
  if (!LanguageEnabled(lang)) lang = 0;

  const std::string sitePassword = SysVars::SitePassword->sValue();
  if (!sitePassword.empty()) {
    const std::string given = params.Value("SitePassword");
    // A first visit has no password yet: it gets the form and is not counted as a failed attempt.
    if (given.empty()) {
      response.ContentText = BuildSitePasswordPage(lang);
      return;
    }
    // A site password is a password like any other: an address that failed too often is refused
    // before it is compared, and every wrong one counts.
    if (InvalidLogins->IsBlocked(client.IP)) {
      LogEvent("Login", "Site password denied due to bad password max from IP " + client.Text());
      response.ContentText = LangVars::MessageMaxLoginAttempts->Value(lang);
      return;
    }
    if (!SameSecret(given, sitePassword)) {
      // Counted by the resolved client address, the same one IsBlocked is asked about, so players
      // behind one proxy are counted separately when its header is used.
      InvalidLogins->AddIP(client.IP);
      response.ContentText = LangVars::SitePWIncorrect->Value(lang);
      return;
    }
  }

  // The page is built from the request's own values, login fields among them, so no cache may keep
  // it for somebody else.
  response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
  struct stat st {};
  // The page comes out of the program itself, so the executable's file time serves as its date. If
  // stat fails, the header is left out.
  if (::stat(platform::ExecutablePath().c_str(), &st) == 0)
    response.SetHeader("Last-Modified", platform::HttpDateText(static_cast<int64_t>(st.st_mtime)));
  response.ContentText =
      BuildClientPage(params.Value("LoginName"), params.Value("LoginPassword"), params.Value("SessionKey"),
                      secureClient, lang, params.Value("GUIMode"), params.Value("TableDelimiter"),
                      params.Value("TablePassword"), params.Value("TableType"), params.Value("TableName"));
}

// The API's error reply in its own two forms.
std::string APIErrorReply(const TRequestParams& params, const std::string& message) {
  // Only "yes", in any letter case, chooses JSON, where the message is quoted; anything else gives
  // Name=Value lines.
  if (SameText(params.Value("JSON"), "yes")) return "{\"Result\":\"Error\",\"Error\":" + JsonQuote(message) + "}";
  return "Result=Error\r\nError=" + message;
}

void APIRoute(platform::HttpResponse& response, const TRequestParams& params, const ClientAddress& client) {
  // Every reply of a request with JSON=yes is one JSON object, errors included, and says so; the
  // status stays 200 whatever the Result, as callers read it from the body.
  response.ContentType = SameText(params.Value("JSON"), "yes") ? "application/json" : "text/plain";
  response.CharSet = "utf-8";
  if (!ProcessAPIHook) {
    response.ResponseNo = 501;
    response.ContentText = APIErrorReply(params, "The remote API is not available on this server");
    return;
  }
  std::string reply;
  try {
    // The reply goes into a local string and reaches the response only after the hook has
    // returned, so a call that throws halfway leaves no partial answer behind.
    ProcessAPIHook(params.Lines(), client.IP, client.Proxy, reply);
    response.ContentText = reply;
  } catch (const platform::NetError&) {
    // A network error concerns the connection, not the command, so it is passed up and not turned
    // into a reply.
    throw;
  } catch (...) {
    // The caller learns that its request failed, never an empty success.
    LogExceptionLines("ProcessAPI (" + LineBreaksToDashes(params.Value("Command")) + ")", "ProcessAPI",
                      CurrentExceptionMessage());
    // The exception's details stay in the log; the caller gets a fixed text.
    response.ResponseNo = 500;
    response.ContentText = APIErrorReply(params, "Internal error; see the server's error log");
  }
}

// Served when the player's account names an image inside the avatar folder; 404 otherwise.
bool AvatarRoute(const platform::HttpRequest& request, platform::HttpResponse& response, const TRequestParams& params,
                 const ClientAddress& client) {
  const std::string player = params.Value("Player");
  if (player.empty()) {
    NotFound(response);
    return false;
  }
  std::string setting;
  if (!AvatarFileLookup || !AvatarFileLookup(player, setting)) {
    // The name comes from the request; turning its line breaks into dashes keeps it within one log
    // entry.
    LogError("Custom avatar error: account not found for " + LineBreaksToDashes(player));
    NotFound(response);
    return false;
  }
  std::string bytes, mime, path;
  if (!ReadAvatarFile(AvatarFolder(), Trim(setting), bytes, mime, &path)) {
    NotFound(response);
    return false;
  }
  // The file is read and wrapped anew for each request. It is named by the last part of the
  // resolved path, which is also where its date comes from.
  TMemFile file(path.substr(path.find_last_of('/') + 1), std::move(bytes), FileDateTime(path), mime);
  ServeMemFile(file, request, response, client.Text());
  return true;
}

WebFileCache& WebRootFiles() {
  // Created at the first call and shared by all requests from then on; the language makes that
  // first creation safe between threads.
  static WebFileCache files(kMaxWebFileBytes, kMaxWebRootCacheBytes);
  return files;
}

void WebFileRoute(const platform::HttpRequest& request, platform::HttpResponse& response, const std::string& path,
                  const ClientAddress& client, bool& served) {
  served = false;
  const std::string dataFolder = GlobalVar->DataFolder();
  // The shared pointer keeps the file alive until it has been sent, even if the cache lets go of
  // it meanwhile.
  std::shared_ptr<const TMemFile> file;
  // An empty data folder must not be searched: the name would become a plain "WebRoot", relative
  // to the working directory. The folder's text has to end in a slash, as nothing is put in
  // between.
  if (!dataFolder.empty() && IsSafeWebPath(path)) file = WebRootFiles().Find(dataFolder + "WebRoot", path);
  if (file) {
    ServeMemFile(*file, request, response, client.Text());
    served = true;
    return;
  }
  response.ResponseNo = 404;
  // The requested path is echoed in the answer, hence the escaping.
  response.ContentText = "Invalid command: " + XmlEscape(path);
}

}  // namespace

int64_t HttpSeconds(TDateTime localDate) {
  // The same file's date again and again (each request for it): the conversion, which looks at
  // the system's time zone file each time, is kept for the last date seen on this thread.
  thread_local TDateTime lastDate = -1;
  thread_local int64_t lastSeconds = 0;
  if (localDate != lastDate) {
    // A date held as a fraction of days can convert to just under a whole second. Without the
    // small addition, 99.9999999 would be floored to 99 and not 100, and the comparison with
    // If-Modified-Since would fail for an unchanged file.
    lastSeconds = static_cast<int64_t>(std::floor(LocalDateTimeToUnix(localDate) + 1e-6));
    lastDate = localDate;
  }
  return lastSeconds;
}

void ServeMemFile(const TMemFile& file, const platform::HttpRequest& request, platform::HttpResponse& response,
                  const std::string& clientText, bool versioned) {
  try {
    response.ContentType = file.Mime();
    response.CharSet = "utf-8";
    // A new version comes under a new URL, so a versioned one never changes; the others are asked
    // for again (and answered 304 while unchanged).
    response.SetHeader("Cache-Control", versioned ? "public, max-age=31536000, immutable" : "no-cache");
    const int64_t fileSeconds = HttpSeconds(file.Date());
    int64_t since = 0;
    const std::string* ims = request.FindHeader("If-Modified-Since");
    // Tests for the same second, not for "not newer": a file replaced by one with an older date is
    // still sent. An unreadable date counts as absent and leads to a full answer.
    if (ims && platform::ParseHttpDate(*ims, &since) && since == fileSeconds) {
      response.ResponseNo = 304;
      response.ContentText.clear();
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    response.SetHeader("Last-Modified", platform::HttpDateText(fileSeconds));
    // ContentView only points at the file's bytes and copies nothing. That is why Send is called
    // in this function, while the caller's file still exists; AvatarRoute's file is a local
    // variable.
    response.ContentView = file.Bytes();
    const std::string_view packed = file.Gzipped();
    if (!packed.empty()) {
      // Set even when the plain bytes go out, because a shared cache must know that the answer
      // depends on this request header.
      response.SetHeader("Vary", "Accept-Encoding");
      const std::string* accepted = request.FindHeader("Accept-Encoding");
      if (accepted && AcceptsGzip(*accepted)) {
        response.SetHeader("Content-Encoding", "gzip");
        response.ContentView = packed;
      }
    }
    response.Send();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    LogEvent(file.Source(), file.Name() + " served to " + clientText + " in " + MillisecondsText(ms) + " seconds");
  } catch (const platform::NetError&) {
    // Passed on without an error entry; other exceptions are logged with the file's name first and
    // then passed on as well.
    throw;
  } catch (const std::exception& e) {
    LogError("Error sending file to " + clientText + ": " + file.Name() + " (" + e.what() + ")");
    throw;
  }
}

void GzipResponseText(const platform::HttpRequest& request, platform::HttpResponse& response) {
  // Under 256 bytes the gzip framing takes up much of what could be saved. The text and its type
  // must be final before this call, as later additions would land behind the compressed data.
  if (response.ContentText.size() < 256 || !IsCompressibleMime(response.ContentType)) return;
  response.SetHeader("Vary", "Accept-Encoding");
  const std::string* accepted = request.FindHeader("Accept-Encoding");
  if (!accepted || !AcceptsGzip(*accepted)) return;
  response.ContentText = GzipBytes(response.ContentText);
  response.SetHeader("Content-Encoding", "gzip");
}

bool IsSafeWebPath(const std::string& path) {
  // Refuses "..\" even at the end of a longer name: "a..\b" has the segment "a..", which the loop
  // below would let through.
  if (path.find("..\\") != std::string::npos) return false;
  size_t start = 0;
  // Goes one step past the end so that the last segment is checked too. For "a\..", the separator
  // at 1 sets start to 2, and the step at 4 finds the two characters "..". Names such as "..."
  // pass.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return false;
      start = i + 1;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(path[i]);
    // Control characters include the zero byte, which would cut the path short in C calls such as
    // realpath. Bytes from 0x80 up are allowed, so UTF-8 names work.
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  }
  return true;
}

std::string ResolveWebFile(const std::string& webRoot, const std::string& path) {
  if (!IsSafeWebPath(path)) return std::string();
  std::string relative = path;
  for (char& c : relative)
    if (c == '\\') c = '/';
  // realpath allocates its result with malloc, so the pointer has to be released with free. It
  // also follows symbolic links, which makes both paths comparable as real locations.
  std::unique_ptr<char, void (*)(void*)> root(::realpath(webRoot.c_str(), nullptr), std::free);
  if (!root) return std::string();
  std::unique_ptr<char, void (*)(void*)> real(::realpath((webRoot + "/" + relative).c_str(), nullptr), std::free);
  if (!real) return std::string();
  // The slash at the end matters: without it, a file in "WebRootOld" would pass as lying inside
  // "WebRoot".
  const std::string rootText = std::string(root.get()) + "/";
  const std::string realText = real.get();
  // Tested after the links are resolved, so a link inside the folder that points out of it is
  // refused.
  if (realText.compare(0, rootText.size(), rootText) != 0) return std::string();
  struct stat st {};
  // Directories, pipes and devices are refused; only a regular file is returned.
  if (::stat(realText.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return realText;
}

std::string AvatarFolder() { return GlobalVar->DataFolder() + "Graphics/Avatars/"; }

bool ReadAvatarFile(const std::string& folder, const std::string& setting, std::string& bytes, std::string& mime,
                    std::string* realPath) {
  // The setting must be a path relative to the avatar folder. An empty one would name the folder
  // itself.
  if (setting.empty() || setting[0] == '/' || setting[0] == '\\' || !IsSafeWebPath(setting)) return false;
  std::string folderNoSlash = folder;
  while (!folderNoSlash.empty() && folderNoSlash.back() == '/') folderNoSlash.pop_back();
  const std::string file = ResolveWebFile(folderNoSlash, setting);
  if (file.empty()) return false;
  // The read is limited to kMaxAvatarBytes. bytes may already be filled when a later test returns
  // false, so the outputs count only after true.
  if (platform::ReadWholeFile(file, bytes, kMaxAvatarBytes) != 0) return false;
  // The type is decided by the leading bytes and not by the file's extension. Content that is none
  // of the three image formats is refused whatever its name.
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0)
    mime = "image/png";
  else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0)
    mime = "image/jpeg";
  else if (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)
    mime = "image/gif";
  else
    return false;
  if (realPath) *realPath = file;
  return true;
}

std::string BuildSitePasswordPage(int lang) {
  // Escaped once here, for both the title and the heading.
  const std::string siteName = XmlEscape(SysVars::SiteName->sValue());
  const char* lines[] = {"<!DOCTYPE html>", "<html>", "  <head>",
                         "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"};
  std::string page;
  for (const char* l : lines) page += std::string(l) + "\r\n";
  page += "    <title>" + siteName + "</title>\r\n";
  // A comment cannot hold "--"; the identifier is hexadecimal with single hyphens.
  page += "    <!-- " + std::string(kClientVersion) + " " + GlobalVar->SerialNumber() + " -->\r\n";
  page += "  </head>\r\n  <body>\r\n";
  page += std::string("    <form method=\"") + (SysVars::SitePasswordPOST->bValue() ? "post" : "get") + "\">\r\n";
  page += "      <h3>" + LangVars::SitePWWelcome->Fill(lang, {siteName}) + "</h3>\r\n";
  page += "      <p>" + LangVars::SitePWMessage->Value(lang) + "</p>\r\n";
  page += "      " + LangVars::SitePWPrompt->Value(lang) + "<br>\r\n";
  page += "      <input type=\"text\" size=\"30\" name=\"SitePassword\" autofocus> \r\n";
  page += "      <input type=\"submit\" value=\"" + XmlEscape(LangVars::SitePWButton->Value(lang)) + "\">\r\n";
  // Sends the language back with the password, so the next page appears in the same one.
  page += "      <input type=\"hidden\" name=\"Language\" value=\"" + IntText(lang) + "\">\r\n";
  page += "    </form>\r\n  </body>\r\n</html>";
  return page;
}

void PlayerCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                      platform::HttpResponse& response, bool IsLocal) {
  // Until the server runs, every path gets a 503, before any setting is read.
  if (!GlobalVar->Running()) {
    response.ResponseNo = 503;
    return;
  }
  const int httpsPort = SysVars::HTTPSPort->iValue();
  // The client counts as secure when it came in on the HTTPS port, or when ProxyWSS says that the
  // proxy in front provides the encryption; the latter does not apply to a local request.
  const bool secureClient = connection.LocalPort() == httpsPort || (SysVars::ProxyWSS->bValue() && !IsLocal);
  const ClientAddress client = AddressOf(connection, request);
  const TRequestParams params(request.UnparsedParams());

  // Separators become backslashes for the comparisons below. route is lower-cased as well, while
  // path keeps its letter case, since WebFileRoute looks for the file by that name.
  std::string path = request.Document;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string route = LowerCase(path);

  // Stays true for the start page and the API, even when they answer with an error; the other
  // routes set it by whether they found something.
  bool served = true;
  // Tested before the API path: if that setting is empty, its route is also a single backslash and
  // the start page still wins.
  if (route == "\\") {
    StartPage(response, params, client, secureClient);
    GzipResponseText(request, response);
  } else if (route == "\\" + LowerCase(SysVars::APIPath->sValue())) {
    APIRoute(response, params, client);
  } else if (route == "\\avatar") {
    served = AvatarRoute(request, response, params, client);
  } else if (route == "\\image" || route == "\\sound" || route == "\\source") {
    const std::string name = params.Value("Name");
    // The checksum the URL carries: its registry's (the pages' links) or the file's own.
    const std::string crc = params.Value("Crc");
    const uint32_t registryCrc = route == "\\image"   ? GlobalVar->ImageCheckSum()
                                 : route == "\\sound" ? GlobalVar->AudioCheckSum()
                                                       : ClientFilesCrc();
    // Decides whether the browser may keep the file for good. A Crc equal to the registry's or the
    // file's own checksum, in any letter case, makes it versioned; a missing Crc equals neither
    // and the file is asked for again each time.
    auto send = [&](const TMemFile& f) {
      // The table graphics' names carry their checksums.
      const bool versioned = SameText(crc, Hex8Text(registryCrc)) || SameText(crc, Hex8Text(f.Crc())) ||
                             (route == "\\image" && (SameText(name, GlobalVar->TableID()) ||
                                                      SameText(name, GlobalVar->TableFinalID())));
      ServeMemFile(f, request, response, client.Text(), versioned);
    };
    bool found = route == "\\image"   ? WithImageFile(name, send)
                 : route == "\\sound" ? WithAudioFile(name, send)
                                      : WithClientFile(name, send);
    if (!found) {
      NotFound(response);
      served = false;
    }
  } else {
    // Any other path is looked up under WebRoot, with its original letter case.
    WebFileRoute(request, response, path, client, served);
  }
  // Only an answer that served something keeps the connection from the idle sweep.
  if (served) ConnectData->TickHTTP(&connection);
}
