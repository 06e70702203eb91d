#include "net/WSServerEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>

#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "net/TrustedProxy.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
#include "net/InterceptEvents.h"
#include "net/TConnectRec.h"
#include "net/WebSocketFrames.h"
#include "platform/NetError.h"
#include "platform/TimerSlack.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

WSServerEvents::Side WSServerEvents::Player;
WSServerEvents::Side WSServerEvents::Admin;

namespace {

// Characters from (1-based) position `from`, at most `count` of them, of the line as received.
std::string Chars(const std::string& line, size_t from, size_t count) {
  if (line.size() < from) return {};
  return line.substr(from - 1, count);
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TConnectRec* RecordOf(platform::NetConnection& connection) {
  return TConnectRec::Of(connection);
}

}  // namespace

std::string WSServerEvents::ProxyClientAddress(const std::string& value) {
  const std::string first = value.substr(0, value.find(','));
  return NormalizeIP(first);
}

WSServerEvents::Request WSServerEvents::ReadRequest(platform::NetConnection& connection,
                                                    const std::string& proxyHeader, platform::Deadline deadline) {
  Request request;
  for (int n = 0; n < kHeaderLinesMax; ++n) {
    std::string line;
    try {
      line = connection.ReadLine(deadline, kLineMax);
    } catch (const platform::NetError& e) {
      if (e.kind() == platform::NetError::Kind::Timeout) break;  // as an empty line
      throw;
    }
    if (line.empty()) break;
    const std::string lower = LowerCase(line);
    if (StartsWith(lower, "get /admin")) {
      request.Console = true;
    } else if (StartsWith(lower, "host:")) {
      request.Host = UrlHostText("http://" + Trim(Chars(line, 6, 255)));
    } else if (StartsWith(lower, "origin:")) {
      request.HasOrigin = true;
      request.Origin = UrlHostText(Trim(Chars(line, 8, 255)));
    } else if (StartsWith(lower, "sec-websocket-key:")) {
      request.Key = Trim(Chars(line, 19, 99));
    } else if (!proxyHeader.empty() && StartsWith(lower, proxyHeader + ":")) {
      request.ProxyAddress = Trim(line.substr(proxyHeader.size() + 1, 99));
    }
  }
  return request;
}

void WSServerEvents::OnConnect(platform::NetConnection& connection) {
  try {
    const std::string peer = connection.PeerIP();
    AssignThreadName(CurrentThreadId(), "WebSocket Connect (" + peer + ")");
    connection.Intercept = &TrafficIntercept;
    const platform::Deadline deadline = platform::DeadlineAfter(kHandshakeMs);
    if (connection.IsTls()) connection.StartTls(deadline);
    const std::string proxyHeader = LowerCase(Trim(SysVars::ProxyIPHeader->sValue()));
    Request request = ReadRequest(connection, proxyHeader, deadline);

    // A proxy's word counts only when it names an address; otherwise the peer stands.
    std::string client = peer, proxy;
    if (!request.ProxyAddress.empty() && ProxyHeaderTrusted(peer)) {
      std::string named = ProxyClientAddress(request.ProxyAddress);
      if (!named.empty()) {
        client = named;
        proxy = peer;
      }
    }

    if (request.Key.empty()) {
      AssignThreadName(CurrentThreadId(), "WebSocket Rogue (" + client + ")");
      if (SysVars::LogRogue->bValue())
        LogEvent("Connect", "Rogue connection on port " + std::to_string(connection.LocalPort()) + " rejected from " +
                                IPWithProxyText(client, proxy));
      connection.ClearInput();
      connection.Close();
      return;
    }
    if (!request.Console && !(GlobalVar && GlobalVar->Running())) {
      AssignThreadName(CurrentThreadId(), "WebSocket Offline (" + client + ")");
      connection.ClearInput();
      connection.Close();
      return;
    }
    connection.Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " + WebSocketAcceptKey(request.Key) + "\r\n\r\n",
                     WebSocketFrames::kWriteStallMs);

    if (SysVars::SameOriginPolicy->bValue() && (!request.HasOrigin || request.Host != request.Origin)) {
      SendCloseFrame(connection, 4000);
      AssignThreadName(CurrentThreadId(), "WebSocket Origin (" + client + ")");
      CloseAfterPause(connection, kOriginPauseMs);
      return;
    }
    const Side& side = request.Console ? Admin : Player;
    if (!side.Connect) {
      connection.Close();  // nobody takes this side's connections
      return;
    }
    side.Connect(connection, client, proxy);
  } catch (const platform::NetError&) {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("WSServerConnect error: ") + e.what());
    throw;
  }
}

void WSServerEvents::OnExecute(platform::NetConnection& connection) {
  TConnectRec* record = RecordOf(connection);
  const Side& side = record && record->isAdmin ? Admin : Player;
  if (!record || !side.Execute) {
    // A connection that no side took has nothing left to do.
    connection.Close();
    return;
  }
  int waitMs = 0;
  try {
    waitMs = side.Execute(connection);
  } catch (const platform::NetError&) {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("WSServerExecute error: ") + e.what());
    LogError("WSServerExecute stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
    throw;
  }
  if (waitMs > 0 && connection.Connected()) connection.WaitInput(platform::DeadlineAfter(waitMs));
}

void WSServerEvents::OnDisconnect(platform::NetConnection& connection) {
  try {
    TConnectRec* record = RecordOf(connection);
    if (record) {
      const Side& side = record->isAdmin ? Admin : Player;
      if (side.Disconnect) side.Disconnect(connection);
    }
  } catch (const platform::NetError&) {
    AssignThreadName(CurrentThreadId(), "");
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("WSServerDisconnect error: ") + e.what());
    AssignThreadName(CurrentThreadId(), "");
    throw;
  }
  AssignThreadName(CurrentThreadId(), "");
}

void WSServerEvents::OnRefused(platform::NetConnection& connection) {
  static std::atomic<int64_t> lastLogS{INT64_MIN / 2};
  static std::atomic<uint64_t> refused{0};
  const uint64_t count = ++refused;
  const int64_t nowS =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t last = lastLogS.load();
  if (nowS - last < 60 || !lastLogS.compare_exchange_strong(last, nowS)) return;
  LogError("WebSocket connection from " + connection.PeerIP() +
           " refused: the server cannot watch more connections (out of memory or of epoll watches); " +
           std::to_string(count) + " refused so far");
}

void WSServerEvents::OnHandedOff(platform::NetConnection&) {
  AssignThreadName(CurrentThreadId(), "");
  platform::SetTimerSlack(0);  // a player connection's slack stays with the connection's waits
}

void WSServerEvents::OnStepDone(const char* role) {
  // Most steps name nothing: one look at the registry, no renaming.
  const TThreadID id = CurrentThreadId();
  const std::string name = role ? std::string(role) : std::string(WebSocketWorkerName);
  if (ThreadName(id) != name) AssignThreadName(id, name);
}
