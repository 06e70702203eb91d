/*
 * Moves packets between a player's WebSocket connection and its session. The connection's record
 * carries a binding that owns one hold on the session, and a pass opens a second hold through it
 * for the length of that pass. PlayerConnect has to admit the connection first, because without a
 * record PlayerExecute closes the connection and PlayerDisconnect does nothing. A session may be
 * bound to a connection it no longer names, so sending and disconnecting both compare
 * session->Connection() with the calling connection.
 */
#include "sessions/PlayerTransport.h"

#include <algorithm>
#include <typeinfo>

#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/ThreadNames.h"
#include "net/TConnectData.h"
#include "net/TConnectRec.h"
#include "net/WSServerEvents.h"
#include "net/WebSocketFrames.h"
#include "platform/NetError.h"
#include "platform/TimerSlack.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// The player side's attachment to a connection's record: a hold on the session the connection
// belongs to, kept until the connection ends.
class SessionBinding final : public platform::ConnectionData {
 public:
  // A failed OpenObj is stored as null, so the destructor gives back a hold only when one was
  // taken.
  SessionBinding(platform::NetConnection* connection, TPlayerSession* session)
      : connection_(connection), session_(session->OpenObj() ? session : nullptr) {}
  ~SessionBinding() override {
    if (!session_) return;
    // A session that outlives the connection must not keep pointing at it.
    session_->ReleaseConnection(connection_);
    // Comes last, since giving up the hold may free the session that ReleaseConnection has just
    // used.
    DXObject::Release(session_);
  }
  TPlayerSession* Session() const { return session_; }

 private:
  platform::NetConnection* connection_;
  TPlayerSession* session_;
};

// The record's binding, nil when it has none (a type test, as for the record: every pass asks).
SessionBinding* BindingOf(const TConnectRec& record) {
  platform::ConnectionData* data = record.Attachment.get();
  // The exact type comparison is enough because SessionBinding is final; the null test must come
  // first, as typeid dereferences the pointer.
  return data && typeid(*data) == typeid(SessionBinding) ? static_cast<SessionBinding*>(data) : nullptr;
}

TConnectRec* RecordOf(platform::NetConnection& connection) {
  return TConnectRec::Of(connection);
}

std::string PlayerThreadName(const std::string& id, const TConnectRec& record) {
  return "WebSocket Player (" + (id.empty() ? std::string() : id + " - ") + IPWithProxyText(record.IP, record.Proxy) + ")";
}

// A new session for the connection, within MaxSessions; nil when the limit is reached. The
// caller gets one hold on it.
TPlayerSession* CreateSession(platform::NetConnection& Context, TConnectRec& record) {
  const int maxSessions = SysVars::MaxSessions->iValue();
  std::string id;
  TPlayerSession* session = nullptr;
  // The count, the choice of ID and the insertion share one list lock, so two connections cannot
  // both take the last place. With MaxSessions 100, a count of 99 admits one more and a count of
  // 100 returns nil.
  PlayerSessions->LockList();
  try {
    if (PlayerSessions->Count() < maxSessions) {
      id = NewSessionID([](const std::string& candidate) { return PlayerSessions->IsObject(candidate); });
      session = new TPlayerSession(&Context, id, record.IP, record.Proxy);
      // This is the caller's hold, taken before the session is listed and other threads can find
      // it. BindConnection adds a separate one for the binding.
      session->OpenObj();
      if (!PlayerSessions->AddKeyObject(id, session)) {
        delete session;
        session = nullptr;
      }
    }
  } catch (...) {
    PlayerSessions->UnlockList();
    throw;
  }
  PlayerSessions->UnlockList();
  if (!session) return nullptr;
  record.SetID(id);
  BindConnection(Context, session);
  AssignThreadName(CurrentThreadId(), PlayerThreadName(id, record));
  return session;
}

}  // namespace

// The answer of taken stays true only while the caller keeps the ID from being claimed elsewhere;
// CreateSession does so by holding the list lock until the session is added.
std::string NewSessionID(const std::function<bool(const std::string&)>& taken) {
  for (;;) {
    char bytes[4];
    SystemRandomBytes(bytes, sizeof bytes);
    std::string id = HexText(std::string_view(bytes, sizeof bytes));
    if (!taken(id)) return id;
  }
}

std::string DisconnectNoticeJson(const std::string& text) {
  return PacketBuilder("DisconnectNotice").Text("Text", text).Json();
}

void SendDisconnectNotice(platform::NetConnection& Context) {
  WriteTextFrame(Context, DisconnectNoticeJson(LangVars::MessageSessionExpired->Value(0)));
}

std::string ConnectionAddressText(platform::NetConnection& Context) {
  TConnectRec* record = RecordOf(Context);
  return record ? IPWithProxyText(record->IP, record->Proxy) : Context.PeerIP();
}

void BindConnection(platform::NetConnection& Context, TPlayerSession* session) {
  TConnectRec* record = RecordOf(Context);
  if (!record) return;
  record->SetID(session->ID());
  // The new binding takes its hold before the assignment destroys an earlier one, whose destructor
  // detaches and releases its own session.
  record->Attachment = std::make_unique<SessionBinding>(&Context, session);
}

void DropAllSessions() {
  for (const std::string& id : PlayerSessions->GetKeys()) {
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(id));
    // The list is not locked across the loop, so a session may be gone by the time its key is
    // looked up.
    if (!session) continue;
    {
      // PlayerDisconnect clears the connection under the write lock, so the pointer cannot become
      // null between this test and Shutdown.
      TReadGuard guard(session->Lock);
      if (platform::NetConnection* conn = session->Connection()) conn->Shutdown();
    }
    PlayerSessions->RemoveObject(session.get());
  }
  PlayerSessions->Clear(false);
}

void PlayerConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP) {
  const int result = ConnectData->AddTCP(&Context, "", IP, ProxyIP);
  if (result == 0) {
    AssignThreadName(CurrentThreadId(), "WebSocket Player (" + IPWithProxyText(IP, ProxyIP) + ")");
    platform::SetTimerSlack(kPlayerTimerSlackNs);
    return;
  }
  // The refusal result is the offset of the close code: 1 gives 4001 (too many connections), 2
  // gives 4002 (too many from one IP).
  SendCloseFrame(Context, static_cast<uint16_t>(kCloseOrigin + result));
  CloseAfterPause(Context, kClosePauseMs);
}

int PlayerExecute(platform::NetConnection& Context) {
  TConnectRec* record = RecordOf(Context);
  if (!record) {
    Context.Close();
    return 0;
  }
  // The session the record names is the one bound to the connection: opened through the binding
  // (the object's own counter) rather than through the list's lock, which every connection's
  // every pass would otherwise queue on. A session removed from the list no longer opens.
  DXHold<TPlayerSession> session;
  // OpenObj is tested last, so a hold is taken only when the DXHold below adopts it.
  if (SessionBinding* binding = BindingOf(*record);
      binding && binding->Session() && !record->ID.empty() && binding->Session()->OpenObj())
    session = DXHold<TPlayerSession>(binding->Session());
  bool reconnecting = false;
  try {
    if (session && session->Connection() == &Context) {
      if (session->RunPendingKill(Context)) return 0;
      bool more = true;
      // The cap lets input be read between batches: 250 queued packets need three passes, with a
      // read after each.
      for (int i = 0; i < kMaxSendsPerPass && more && session->QueueSend(Context, &more); ++i) {
      }
    }
    bool close = false;
    std::string text;
    ReadPlayerFrame(Context, close, text);
    if (!text.empty()) {
      TPacket packet = ParseJsonObject(text);
      // Without a session only these two requests have an effect; another packet is dropped and
      // the connection stays open. The packet that creates or finds the session also goes on to
      // ProcessPacket below.
      if (!session) {
        const std::string response = packet.Value("Response");
        if (SameText(response, "Session")) {
          session = DXHold<TPlayerSession>(CreateSession(Context, *record));
          if (!session) {
            SendCloseFrame(Context, kCloseMaxSessions);
            close = true;
          }
        } else if (SameText(response, "Reconnect")) {
          session = DXHold<TPlayerSession>(PlayerSessions->GetKeyObject(packet.Value("ID")));
          if (session) {
            session->SetReconnection(&Context);
            reconnecting = true;
          } else {
            LogError("Invalid reconnect attempt from " + ConnectionAddressText(Context));
            SendDisconnectNotice(Context);
            close = true;
          }
        }
      }
      if (session && !close) {
        session->ProcessPacket(packet, &Context);
        if (reconnecting) {
          // Another connection may have made its own offer meanwhile, so only this connection's
          // offer is withdrawn. A record ID still empty afterwards shows that BindConnection did
          // not run for this connection.
          if (session->Reconnection() == &Context) session->SetReconnection(nullptr);
          reconnecting = false;
          // A refused or unanswered takeover ends the asking connection only.
          if (record->ID.empty()) close = true;
        }
      }
    }
    if (close) {
      CloseAfterPause(Context, kClosePauseMs);
      return 0;
    }
    // Tested again because dispatching the packet may have changed the session's connection.
    if (session && session->Connection() == &Context && Context.Connected())
      return static_cast<int>(session->MsUntilNextSend());
    return WSServerEvents::kIdleWaitMs;
  } catch (const platform::NetError&) {
    // Withdraws the offer before the exception leaves, or the session would keep pointing at a
    // failed connection. The flag is set only once a session was found, so the pointer needs no
    // test.
    if (reconnecting && session->Reconnection() == &Context) session->SetReconnection(nullptr);
    throw;
  } catch (const std::exception& e) {
    if (reconnecting && session->Reconnection() == &Context) session->SetReconnection(nullptr);
    LogError(std::string("PlayerExecute error: ") + e.what());
    throw;
  }
}

void PlayerDisconnect(platform::NetConnection& Context) {
  TConnectRec* record = RecordOf(Context);
  if (!record) return;
  // Done before the binding is looked at, so that a connection without a session also restores its
  // thread.
  platform::SetTimerSlack(0);
  SessionBinding* binding = BindingOf(*record);
  if (!binding || !binding->Session()) return;
  TPlayerSession* session = binding->Session();
  std::lock_guard<std::recursive_mutex> guard(session->PlayerLock);
  // A connection that a reconnect replaced leaves the session to its new connection.
  if (session->Connection() != &Context) return;
  // Opening through the list tells whether the session is still listed and takes the hold adopted
  // below. One already removed, as by DropAllSessions, is just detached, with no status change or
  // log entry.
  const bool listed = PlayerSessions->OpenObject(session);
  if (!listed) {
    session->ReleaseConnection(&Context);
    return;
  }
  DXHold<TPlayerSession> hold(session);
  {
    // Status, time and connection change under one write lock, so a reader holding the lock sees
    // them all or none.
    TWriteGuard lock(session->Lock);
    session->SetStatus("Discon");
    session->SetDisconnected(Now());
    session->SetConnection(nullptr);
  }
  const std::string id = session->ID();
  session->RefNotice();
  const std::string player = session->Player();
  LogEvent("Connect", (player.empty() ? "IP " + session->IP() : player) + " disconnects session " + id + ", PC " +
                          session->PC());
  // A kill that another thread asked for and the connection did not live to deliver.
  if (session->KillPending()) PlayerSessions->RemoveObject(session);
}
