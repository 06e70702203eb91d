#pragma once
// One tracked connection of the web listeners: its address, its session or console ID when known,
// and when it was last active. It is the connection's data object: the connection frees it when
// it ends, and its destructor takes it out of its list (unless a sweep did already).
#include <cstdint>
#include <string>

#include "platform/NetConnection.h"

class TConnectData;

class TConnectRec : public platform::ConnectionData {
 public:
  // Fills the fields, stamps LastTick and makes the record the connection's data object (the
  // connection owns it from then on). owner: the list keeper the record leaves when it is freed.
  static TConnectRec* Create(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
                             const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin);
  ~TConnectRec() override;

  platform::NetConnection* const Connection;
  const std::string ID;     // session or console ID (empty for HTTP connections)
  const std::string IP;     // client address
  const std::string Proxy;  // proxy address, empty when the connection came directly
  const bool isHTTP;        // false: a WebSocket connection
  const bool isAdmin;       // a console connection (never in a list)
  // Guarded by the owner's lock.
  uint32_t LastTick = 0;    // tick count of the last activity
  bool Killed = false;      // taken out of its list by an idle sweep

 private:
  TConnectRec(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
              const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin);
  TConnectData* const owner_;
};
