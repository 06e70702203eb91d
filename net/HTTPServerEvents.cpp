#include "net/HTTPServerEvents.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/ThreadNames.h"
#include "net/InterceptEvents.h"
#include "net/PoolWorkerName.h"
#include "net/TConnectData.h"
#include "net/TConnectRec.h"
#include "platform/HttpServer.h"
#include "platform/NetError.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Counts a connection against its address while it waits for its first line; kept as the
// connection's data meanwhile, it ends the wait when the gate decides (or when the connection
// ends before that). Only a per-address limit counts the waiting connections: without one the
// count is not kept (one step less on the connection data's lock for every connection).
class FirstLineWait : public platform::ConnectionData {
 public:
  explicit FirstLineWait(const std::string& address) : address_(address) {
    if (SysVars::MaxHTTPConnectionsIP->iValue() > 0) {
      ConnectData->BeginHTTPWait(address_);
      active_ = true;
    }
  }
  ~FirstLineWait() override { End(); }
  void End() {
    if (std::exchange(active_, false)) ConnectData->EndHTTPWait(address_);
  }
  // The wait ends inside AddHTTP, in the same step as the admission; whether there was one.
  bool Handed() { return std::exchange(active_, false); }

 private:
  std::string address_;
  bool active_ = false;
};

// The text of a refusal in the default language (may be blank).
std::string RefusalText(int result) {
  const TLangVar* text = result == 1 ? LangVars::ConnectHTTPMax : LangVars::ConnectHTTPMaxIP;
  return text->Value(DefaultLanguage());
}

void Refuse(platform::NetConnection& connection, int result) {
  const std::string text = RefusalText(result);
  const std::string body = text.empty() ? std::string() : "<html><body><h1>" + text + "</h1></body></html>";
  std::string answer = "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  try {
    connection.Write(answer, HTTPServerEvents::kRefusalWaitMs);
  } catch (const platform::NetError&) {
  }
  connection.LingeringClose(HTTPServerEvents::kRefusalWaitMs);
}

// The path percent-encoded segment by segment ("/" kept).
std::string EncodePath(const std::string& path) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    out += URLEncode(std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// The host of a Host header without its port ("[::1]:8080" gives "[::1]").
std::string HostWithoutPort(const std::string& host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  return host.substr(0, host.find(':'));
}

}  // namespace

bool HTTPServerEvents::IsConsolePath(const std::string& document) {
  std::string path = document;
  for (char& c : path)
    if (c == '/') c = '\\';
  path = LowerCase(path);
  return path == "\\" + LowerCase(SysVars::AdminPath->sValue()) || path.rfind("\\admin", 0) == 0;
}

bool HTTPServerEvents::IsConsoleLine(const std::string& line) {
  std::string_view text = line;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  platform::HttpRequest request;
  if (platform::ParseHttpRequestLine(text, request) != 0) return false;
  return platform::SameAsciiText(request.Method, "GET") && IsConsolePath(request.Document);
}

namespace {

// Whether the head scanner refuses what came so far (the reader answers it at once).
bool RefusedByReader(std::string_view input) {
  platform::HttpHeadScanner scanner{platform::HttpLimits{}};
  return scanner.Scan(input) == platform::HttpHeadScanner::State::Error;
}

}  // namespace

bool HTTPServerEvents::OnConnect(platform::NetConnection& connection) {
  const std::string& address = connection.PeerIP();
  AssignThreadName(CurrentThreadId(), "HTTP (" + address + ")");
  connection.Intercept = &TrafficIntercept;
  connection.Data = std::make_unique<FirstLineWait>(address);
  return true;
}

bool HTTPServerEvents::OnFirstLine(platform::NetConnection& connection, const std::optional<std::string>& line) {
  const std::string& address = connection.PeerIP();
  std::unique_ptr<platform::ConnectionData> data = std::move(connection.Data);
  auto* wait = dynamic_cast<FirstLineWait*>(data.get());
  if (line && IsConsoleLine(*line)) {
    if (wait) wait->End();
    TConnectRec::Create(ConnectData, &connection, "", address, "", true, true);
    return true;
  }
  const bool waited = wait && wait->Handed();
  const int result = ConnectData->AddHTTP(&connection, address, waited);
  if (result != 0) {
    Refuse(connection, result);
    return false;
  }
  // The reader answers an over-long line and a byte no request may hold.
  if (line || connection.Buffered().size() >= kFirstLineMax || RefusedByReader(connection.Buffered())) return true;
  // No first line within its time: counted as a player-site connection, then ended; the part
  // of a line that came gets 408, a silent client nothing.
  if (!connection.Buffered().empty()) {
    platform::WriteHttpError(connection, 408, kRefusalWaitMs, kRefusalWaitMs);
  }
  return false;
}

std::string HTTPServerEvents::HttpsRedirectTarget(const platform::HttpRequest& request, uint16_t localPort) {
  if (!SysVars::SSL->bValue() || !SysVars::SSLRedirect->bValue()) return {};
  const std::string host = request.Host();
  if (!IsDomainName(host)) return {};
  const int httpsPort = SysVars::HTTPSPort->iValue();
  if (localPort == httpsPort) return {};
  std::string target = "https://" + HostWithoutPort(host);
  if (httpsPort != 443) target += ":" + std::to_string(httpsPort);
  target += EncodePath(request.Document);
  if (!request.Query.empty()) target += "?" + request.Query;
  return target;
}

int HTTPServerEvents::FirstLineMs = HTTPServerEvents::kFirstLineMs;
HTTPServerEvents::RouteHandler HTTPServerEvents::Router = nullptr;
HTTPServerEvents::BodyLimitHandler HTTPServerEvents::BodyLimitHook = nullptr;

uint64_t HTTPServerEvents::OnBodyLimit(const platform::HttpRequest& request) {
  return BodyLimitHook ? BodyLimitHook(request) : 0;
}

void HTTPServerEvents::OnCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                                    platform::HttpResponse& response) {
  const std::string redirect = HttpsRedirectTarget(request, connection.LocalPort());
  if (!redirect.empty()) {
    response.Redirect(redirect);
    response.ContentText.clear();
    return;
  }
  // A connection let through for the console brings console requests only: any other request
  // must first pass the limits as a new connection would.
  if (const auto* record = dynamic_cast<const TConnectRec*>(connection.Data.get());
      record && record->isAdmin && !IsConsolePath(request.Document)) {
    if (const int result = ConnectData->AddHTTP(&connection, connection.PeerIP()); result != 0) {
      const std::string text = RefusalText(result);
      response.ResponseNo = 429;
      response.ContentText = text.empty() ? std::string() : "<html><body><h1>" + text + "</h1></body></html>";
      response.CloseConnection = true;
      return;
    }
  }
  if (Router)
    Router(connection, request, response);
  else
    response.ResponseNo = 503;  // a listener without a router serves nothing
}

void HTTPServerEvents::OnDisconnect(platform::NetConnection& connection) { NameParked(connection); }

void HTTPServerEvents::OnHandedOff(platform::NetConnection& connection) { NameParked(connection); }

void HTTPServerEvents::NameParked(const platform::NetConnection& connection) {
  NameThreadByRole(connection.IsTls() ? "HTTPS Parked" : "HTTP Parked");
}

void HTTPServerEvents::OnStepDone(const char* role) { NameThreadByRole(role ? std::string(role) : PoolWorkerName(HttpWorkerName)); }
