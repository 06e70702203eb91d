#include "admin/AdminConnection.h"

#include "crashreport/ThreadNames.h"
#include "base/NetHelpers.h"
#include "net/WebSocketFrames.h"

namespace {
constexpr uint16_t kCloseNormal = 1000;
constexpr int kClosePauseMs = 1000;
}  // namespace

void AdminConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP) {
  AssignThreadName(CurrentThreadId(), "WebSocket Admin (" + IPWithProxyText(IP, ProxyIP) + ")");
  SendCloseFrame(Context, kCloseNormal);
  CloseAfterPause(Context, kClosePauseMs);
}

int AdminExecute(platform::NetConnection& Context) {
  Context.Close();
  return 0;
}

void AdminDisconnect(platform::NetConnection&) {}
