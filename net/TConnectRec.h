#pragma once
// One tracked connection of the web listeners: its address, its session or console ID when known,
// and when it was last active. It is the connection's data object: the connection frees it when
// it ends, and its destructor takes it out of its list (unless a sweep did already).
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/NetConnection.h"

class TConnectData;

class TConnectRec final : public platform::ConnectionData {
 public:
  // The connection's record; nil when its data object is none or of another kind. A type test
  // rather than a cast: every pass of every connection asks, and a cast walks the type tree.
  static TConnectRec* Of(const platform::NetConnection& connection) {
    platform::ConnectionData* data = connection.Data.get();
    return data && typeid(*data) == typeid(TConnectRec) ? static_cast<TConnectRec*>(data) : nullptr;
  }

  // Fills the fields, stamps LastTick and makes the record the connection's data object (the
  // connection owns it from then on). owner: the list keeper the record leaves when it is freed.
  static TConnectRec* Create(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
                             const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin);
  ~TConnectRec() override;

  // The session or console ID the connection belongs to: written through SetID by the
  // connection's own thread only, which may read it freely; other threads read it with GetID.
  void SetID(const std::string& id);
  std::string GetID() const;

  platform::NetConnection* const Connection;
  std::string ID;           // session or console ID (empty for HTTP connections)
  const std::string IP;     // client address
  const std::string Proxy;  // proxy address, empty when the connection came directly
  const bool isHTTP;        // false: a WebSocket connection
  const bool isAdmin;       // a console connection (never in a list)
  std::atomic<uint32_t> LastTick{0};  // tick count of the last activity, stamped without a lock
  // What the side that took the connection keeps with it (the player side: its hold on the
  // session bound to the connection); freed with the record. The connection's own thread only.
  std::unique_ptr<platform::ConnectionData> Attachment;
  bool Killed = false;      // taken out of its list by an idle sweep (guarded by the owner's lock)

 private:
  friend class TConnectData;
  TConnectRec(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
              const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin);
  TConnectData* const owner_;
  std::list<TConnectRec*>::iterator place_;  // where it stands in its list, while listed_
  bool listed_ = false;                      // (both guarded by the owner's lock)
};
