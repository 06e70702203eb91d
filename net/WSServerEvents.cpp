#include "net/WSServerEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "net/TrustedProxy.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
#include "net/InterceptEvents.h"
#include "net/PoolWorkerName.h"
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

void WSServerEvents::TakeLine(Request& request, const std::string& line, const std::string& proxyHeader) {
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

int WSServerEvents::HeaderMs = WSServerEvents::kHeaderMs;

namespace {

// A connection's wait for the header of its upgrade request, kept between its steps. Nothing is
// consumed before the header is whole: the lines taken are the buffered input up to `next`.
struct HeaderWait : platform::ConnectionData {
  bool started = false;  // the header's time counts (from its first step: taken in, TLS done)
  platform::Deadline deadline;
  std::string proxyHeader;
  WSServerEvents::Request request;
  size_t next = 0;  // where the first line not taken yet begins in the buffered input
  int lines = 0;    // the lines taken
};

// Takes the header lines that came. True once the header is whole: its empty line, its last
// line (kHeaderLinesMax), or the end of its time (as an empty line). False while the connection
// waits for more (parked in the loop) or once its steps ended (the peer closed, or a line longer
// than kLineMax came).
bool TakeHeader(platform::NetConnection& connection, HeaderWait& wait) {
  for (;;) {
    const std::string_view have = connection.Buffered();
    while (wait.lines < WSServerEvents::kHeaderLinesMax) {
      const size_t lf = have.find('\n', wait.next);
      if (lf == std::string_view::npos) break;
      if (lf - wait.next > WSServerEvents::kLineMax) {
        connection.EndSteps();
        return false;
      }
      const size_t end = lf > wait.next && have[lf - 1] == '\r' ? lf - 1 : lf;
      const std::string line(have.substr(wait.next, end - wait.next));
      wait.next = lf + 1;
      ++wait.lines;
      if (line.empty()) return true;
      WSServerEvents::TakeLine(wait.request, line, wait.proxyHeader);
    }
    if (wait.lines >= WSServerEvents::kHeaderLinesMax) return true;
    if (have.size() - wait.next > WSServerEvents::kLineMax) {
      connection.EndSteps();
      return false;
    }
    switch (connection.AwaitMore(wait.deadline)) {
      case platform::MoreInput::Came:
      case platform::MoreInput::Woken:
        continue;
      case platform::MoreInput::Parked:
        return false;  // the loop brings the next step
      case platform::MoreInput::Timeout:
        return true;
      case platform::MoreInput::Closed:
        connection.EndSteps();
        return false;
    }
  }
}

// The upgrade, once the request's header is whole: a refusal, or the answer and the hand-off.
void Upgrade(platform::NetConnection& connection, const WSServerEvents::Request& request) {
  // A proxy's word counts only when it names an address; otherwise the peer stands.
  const std::string& peer = connection.PeerIP();
  std::string client = peer, proxy;
  if (!request.ProxyAddress.empty() && ProxyHeaderTrusted(peer)) {
    std::string named = WSServerEvents::ProxyClientAddress(request.ProxyAddress);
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
    CloseAfterPause(connection, WSServerEvents::kOriginPauseMs);
    return;
  }
  const WSServerEvents::Side& side = request.Console ? WSServerEvents::Admin : WSServerEvents::Player;
  if (!side.Connect) {
    connection.Close();  // nobody takes this side's connections
    return;
  }
  side.Connect(connection, client, proxy);
}

}  // namespace

void WSServerEvents::Install(platform::TcpServer& server) {
  server.OnConnect = &OnConnect;
  server.OnExecute = &OnExecute;
  server.OnDisconnect = &OnDisconnect;
  server.OnRefused = &OnRefused;
}

void WSServerEvents::OnConnect(platform::NetConnection& connection) {
  try {
    AssignThreadName(CurrentThreadId(), "WebSocket Connect (" + connection.PeerIP() + ")");
    connection.Intercept = &TrafficIntercept;
    auto wait = std::make_unique<HeaderWait>();
    wait->proxyHeader = LowerCase(Trim(SysVars::ProxyIPHeader->sValue()));
    connection.StepState = std::move(wait);
  } catch (const platform::NetError&) {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("WSServerConnect error: ") + e.what());
    throw;
  }
}

void WSServerEvents::OnExecute(platform::NetConnection& connection) {
  // Only the header's wait uses the step state of a WebSocket connection.
  if (connection.StepState) {
    auto& wait = static_cast<HeaderWait&>(*connection.StepState);
    if (!wait.started) {
      // The server is ready to read the header from here on: its time counts from now.
      wait.deadline = platform::DeadlineAfter(HeaderMs);
      wait.started = true;
    }
    if (!TakeHeader(connection, wait)) return;
    const Request request = std::move(wait.request);
    connection.Consume(wait.next);
    connection.StepState.reset();
    try {
      Upgrade(connection, request);
    } catch (const platform::NetError&) {
      throw;
    } catch (const std::exception& e) {
      LogError(std::string("WSServerConnect error: ") + e.what());
      throw;
    }
    // A side's connect may give the thread a timer slack for the connection's long waits; a loop's
    // thread (its own, or a worker) serves every connection, and the loop's deadlines are its own.
    if (connection.LoopDriven()) platform::SetTimerSlack(0);
    return;  // the side's steps follow
  }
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
    NameParked(connection);
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("WSServerDisconnect error: ") + e.what());
    NameParked(connection);
    throw;
  }
  NameParked(connection);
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

void WSServerEvents::OnHandedOff(platform::NetConnection& connection) {
  NameParked(connection);
  platform::SetTimerSlack(0);  // a player connection's slack stays with the connection's waits
}

void WSServerEvents::NameParked(const platform::NetConnection& connection) {
  NameThreadByRole(connection.IsTls() ? "WSS Parked" : "WS Parked");
}

void WSServerEvents::OnStepDone(const char* role) { NameThreadByRole(role ? std::string(role) : PoolWorkerName(WebSocketWorkerName)); }
