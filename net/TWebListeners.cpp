#include "net/TWebListeners.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/TextHelpers.h"
#include "crashreport/ThreadNames.h"
#include "log/TLogData.h"
#include "net/HTTPServerEvents.h"
#include "net/WSServerEvents.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

TWebListeners WebListeners;

namespace {
// Accept threads per binding: a flood of new connections (thousands at once) is taken in faster by
// two, and each arrival wakes only one of them.
const size_t kAcceptThreads = 2;
// A silent HTTP client is taken in this long after it connected (then its first line's wait runs).
const int kDeferAcceptSeconds = 1;
}  // namespace

namespace {

uint16_t PortSetting(const TSysVar* setting, const char* name) {
  int port = setting->iValue();
  if (port < 1 || port > 65535)
    throw std::runtime_error(std::string("Invalid ") + name + " " + setting->sValue());
  return static_cast<uint16_t>(port);
}

// LocalIP: "All", or addresses joined by ", " (blanks around an entry and empty entries ignored).
std::vector<std::string> LocalAddresses(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& item : SplitText(text, ","))
    if (std::string address = Trim(item); !address.empty()) out.push_back(address);
  return out;
}

void ConfigureTls(platform::TlsContext& tls) {
  tls.KeyFile = SysVars::SSLKey->sValue();
  tls.CertFile = SysVars::SSLCert->sValue();
  tls.RootCertFile = SysVars::SSLRoot->sValue();
  tls.OnGetPassword = &TWebListeners::OnGetPassword;
}

// Every accept thread of a binding carries that binding's number.
void NameThreads(const platform::TcpListener& listener, const std::string& prefix) {
  if (!listener.Active()) return;
  std::vector<uint32_t> ids = listener.AcceptThreadIds();
  const size_t perBinding = std::max<size_t>(listener.AcceptThreadsPerBinding, 1);
  // The first thread of binding n is "#n"; the binding's further accept threads "#n.2", "#n.3"...
  // so that no two threads share a name.
  for (size_t i = 0; i < ids.size(); ++i) {
    const size_t k = i % perBinding;
    AssignThreadName(ids[i], prefix + std::to_string(i / perBinding + 1) + (k == 0 ? "" : "." + std::to_string(k + 1)));
  }
}

}  // namespace

std::string TWebListeners::OnGetPassword() { return SysVars::SSLPassword->sValue(); }

void TWebListeners::CreateSSLHandlers() {
  HTTPSHandler = std::make_shared<platform::TlsContext>();
  WSSHandler = std::make_shared<platform::TlsContext>();
}

void TWebListeners::CreateHTTPServers() {
  for (auto* server : {&HTTPServer, &HTTPSServer}) {
    *server = std::make_unique<platform::HttpServer>();
    (*server)->OnConnect = &HTTPServerEvents::OnConnect;
    (*server)->OnFirstLine = &HTTPServerEvents::OnFirstLine;
    (*server)->FirstLineTimeoutMs = HTTPServerEvents::FirstLineMs;
    (*server)->FirstLineMax = HTTPServerEvents::kFirstLineMax;
    (*server)->OnCommandGet = &HTTPServerEvents::OnCommandGet;
    (*server)->OnDisconnect = &HTTPServerEvents::OnDisconnect;
    (*server)->BodyLimit = &HTTPServerEvents::OnBodyLimit;
    (*server)->OnHandedOff = &HTTPServerEvents::OnHandedOff;
    (*server)->TlsHandshakeMs = HTTPServerEvents::kHandshakeMs;
    (*server)->Loop.OnStepDone = &HTTPServerEvents::OnStepDone;
  }
  HTTPServer->Loop.LoopThreadName = "HTTP Loop";
  HTTPSServer->Loop.LoopThreadName = "HTTPS Loop";
  HTTPServer->Listener.ParkedThreadName = "HTTP Parked";
  HTTPSServer->Listener.ParkedThreadName = "HTTPS Parked";
}

void TWebListeners::CreateWSServers() {
  for (auto* server : {&WSServer, &WSSServer}) {
    *server = std::make_unique<platform::TcpServer>();
    WSServerEvents::Install(**server);
    (*server)->TlsHandshakeMs = WSServerEvents::kHandshakeMs;
    (*server)->OnHandedOff = &WSServerEvents::OnHandedOff;
    (*server)->Loop.OnStepDone = &WSServerEvents::OnStepDone;
  }
  WSServer->Loop.LoopThreadName = "WS Loop";
  WSSServer->Loop.LoopThreadName = "WSS Loop";
  WSServer->Listener.ParkedThreadName = "WS Parked";
  WSSServer->Listener.ParkedThreadName = "WSS Parked";
}

void TWebListeners::StartListeners() {
  if (!HTTPServer || !HTTPSServer || !WSServer || !WSSServer) return;
  try {
    const bool ssl = SysVars::SSL->bValue();
    if (ssl && HTTPSHandler && WSSHandler) {
      ConfigureTls(*HTTPSHandler);
      ConfigureTls(*WSSHandler);
      HTTPSServer->Listener.Tls = HTTPSHandler;
      WSSServer->Listener.Tls = WSSHandler;
    }
    platform::TcpListener* listeners[] = {&HTTPServer->Listener, &WSServer->Listener, &HTTPSServer->Listener,
                                          &WSSServer->Listener};
    const uint16_t ports[] = {PortSetting(SysVars::HTTPPort, "HTTPPort"), PortSetting(SysVars::WSPort, "WSPort"),
                              PortSetting(SysVars::HTTPSPort, "HTTPSPort"), PortSetting(SysVars::WSSPort, "WSSPort")};
    const std::string localIP = SysVars::LocalIP->sValue();
    for (int i = 0; i < 4; ++i) {
      listeners[i]->Bindings.clear();
      listeners[i]->DefaultPort = ports[i];
    }
    if (localIP != "All") {
      for (const std::string& address : LocalAddresses(localIP))
        for (int i = 0; i < 4; ++i) listeners[i]->Bindings.push_back({address, ports[i]});
    }
    for (platform::TcpListener* listener : listeners) listener->AcceptThreadsPerBinding = kAcceptThreads;
    // Without a per-address limit nothing counts an HTTP connection before its first line, so it
    // is taken in only once its request came: its thread finds the request there at once instead
    // of sleeping for it, a switch out and in for every connection. With a limit, connections
    // that stay silent must hold their address's places from the start: taken in at once.
    const int defer = SysVars::MaxHTTPConnectionsIP->iValue() > 0 ? 0 : kDeferAcceptSeconds;
    HTTPServer->Listener.DeferAcceptSeconds = defer;
    HTTPSServer->Listener.DeferAcceptSeconds = defer;
    const bool keepAlive = SysVars::KeepAlive->bValue();
    HTTPServer->KeepAlive = keepAlive;
    HTTPSServer->KeepAlive = keepAlive;

    HTTPServer->Start();
    WSServer->Start();
    if (ssl) {
      HTTPSHandler->Load();
      HTTPSServer->Start();
      WSSHandler->Load();
      WSSServer->Start();
    }
  } catch (const std::exception& e) {
    LogError(std::string("Error starting game server: ") + e.what());
  }
}

void TWebListeners::NameListenerThreads() {
  if (HTTPServer) NameThreads(HTTPServer->Listener, "HTTP Listening #");
  if (HTTPSServer) NameThreads(HTTPSServer->Listener, "HTTPS Listening #");
  if (WSServer) NameThreads(WSServer->Listener, "WS Listening #");
  if (WSSServer) NameThreads(WSSServer->Listener, "WSS Listening #");
  // The loops by role; their workers name themselves after each step (the events' OnStepDone).
  for (const platform::ConnectionLoop* loop : {HTTPServer ? &HTTPServer->Loop : nullptr, HTTPSServer ? &HTTPSServer->Loop : nullptr,
                                                WSServer ? &WSServer->Loop : nullptr, WSSServer ? &WSSServer->Loop : nullptr})
    if (loop && loop->LoopThreadId() != 0) {
      AssignThreadName(loop->LoopThreadId(), loop->LoopThreadName);
      if (loop->WatchThreadId() != 0) AssignThreadName(loop->WatchThreadId(), loop->LoopThreadName + " Watch");
    }
}

void TWebListeners::FreeListeners() {
  HTTPServer.reset();
  WSServer.reset();
  HTTPSServer.reset();
  WSSServer.reset();
}

void TWebListeners::FreeSSLHandlers() {
  HTTPSHandler.reset();
  WSSHandler.reset();
}
