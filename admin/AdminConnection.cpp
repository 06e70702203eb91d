#include "admin/AdminConnection.h"

#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TGUIUpdate.h"
#include "crashreport/ThreadNames.h"
#include "net/TConnectRec.h"
#include "net/WebSocketFrames.h"
#include "platform/NetError.h"
#include "settings/TGlobalVar.h"

void AdminConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP) {
  const std::string id = GlobalVar->NextAdminID();
  const std::string address = IPWithProxyText(IP, ProxyIP);
  AssignThreadName(CurrentThreadId(), "WebSocket Admin (" + id + " - " + address + ")");
  auto* session = new TAdminSession(&Context, id, IP, ProxyIP);
  if (!AdminSessions->AddKeyObject(id, session)) {
    delete session;
    Context.Close();
    return;
  }
  TConnectRec::Create(nullptr, &Context, id, IP, ProxyIP, false, true);
  if (AdminSessionUpdates) AdminSessionUpdates->QueueAdd("Add", id);
  LogEvent("Admin", "Admin connection " + id + " accepted from IP " + address);
}

int AdminExecute(platform::NetConnection& Context) {
  TConnectRec* record = TConnectRec::Of(Context);
  DXHold<TAdminSession> session(record ? AdminSessions->GetKeyObject(record->ID) : nullptr);
  if (!session) {
    Context.Close();
    return 0;
  }
  for (int i = 0; i < kAdminMaxSendsPerPass && session->ReleasePacket(Context); ++i) {
  }
  if (session->Ending()) {
    // Its last packet queued: nothing of the console is read any more; once that packet is out the
    // server closes the connection (a console that follows it closes first).
    if (session->QueueCount() == 0) CloseAfterPause(Context, kAdminClosePauseMs);
    return 0;
  }
  bool bad = false;
  std::string text;
  ReadPlayerFrame(Context, bad, text);
  // Text that is not one JSON object carries no command.
  if (!text.empty() && IsJsonObject(text)) {
    try {
      session->ProcessPacket(ParseJsonObject(text));
    } catch (const platform::NetError&) {
      throw;
    } catch (const std::exception& e) {
      LogError(std::string("AdminExecute error: ") + e.what());
      throw;
    }
  }
  if (bad) {
    CloseAfterPause(Context, kAdminClosePauseMs);
    return 0;
  }
  return Context.Connected() ? static_cast<int>(session->MsUntilNextWrite()) : 0;
}

void AdminDisconnect(platform::NetConnection& Context) {
  TConnectRec* record = TConnectRec::Of(Context);
  if (!record || record->ID.empty()) return;
  const std::string id = record->ID;
  std::string ip = "?", user = "?";
  {
    DXHold<TAdminSession> session(AdminSessions->GetKeyObject(id));
    if (session) {
      ip = session->IP();
      user = session->UserName();
      // The session may outlive the connection in another thread's hands: it must not wake it then.
      session->SetConnection(nullptr);
    }
  }
  AdminSessions->RemoveKey(id);
  if (AdminSessionUpdates) AdminSessionUpdates->QueueAdd("Del", id);
  LogEvent("Admin", user + " disconnects/logged out session " + id + " from IP " + ip);
}
