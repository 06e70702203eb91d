/*
 * Builds connection records, hands them to their connection, and routes reads and writes of the ID
 * through the owner if there is one; a record without an owner uses its own field.
 */
#include "net/TConnectRec.h"

#include "net/TConnectData.h"

TConnectRec::TConnectRec(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
                         const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin)
    : Connection(connection), ID(AID), IP(address), Proxy(AProxy), isHTTP(AisHTTP), isAdmin(AisAdmin), owner_(owner) {
  LastTick = owner_ ? owner_->Tick() : 0;
}

TConnectRec* TConnectRec::Create(TConnectData* owner, platform::NetConnection* connection, const std::string& AID,
                                 const std::string& address, const std::string& AProxy, bool AisHTTP, bool AisAdmin) {
  auto* record = new TConnectRec(owner, connection, AID, address, AProxy, AisHTTP, AisAdmin);
  // Replaces and frees whatever data object the connection held before. Without a connection
  // nobody takes ownership, so the caller must free the record.
  if (connection) connection->Data.reset(record);
  return record;
}

TConnectRec::~TConnectRec() {
  if (!isAdmin && owner_) owner_->RemoveConn(this);
}

void TConnectRec::SetID(const std::string& id) {
  if (owner_) {
    owner_->SetRecordID(this, id);
  } else {
    ID = id;
  }
}

std::string TConnectRec::GetID() const { return owner_ ? owner_->RecordID(this) : ID; }
