#include "net/TConnectData.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/Clock.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "net/TConnectRec.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The entries of an access list: one a line, or joined by ", "; blanks and CRs around them dropped.
std::vector<std::string> ListEntries(const std::string& text) {
  std::vector<std::string> entries;
  for (const std::string& line : SplitText(text, "\n"))
    for (const std::string& item : SplitText(line, ", "))
      if (std::string entry = Trim(item); !entry.empty()) entries.push_back(entry);
  return entries;
}

}  // namespace

static TConnectData connectDataObject;
TConnectData* ConnectData = &connectDataObject;

TConnectData::~TConnectData() {
  // Connections must have ended before; records still listed would outlive their keeper. No
  // lock: this runs at process end, after the threads' lock bookkeeping is gone.
  for (TConnectRec* r : HTTPList) r->Killed = true;
  for (TConnectRec* r : TCPList) r->Killed = true;
  HTTPList.clear();
  TCPList.clear();
  httpPerIP_.clear();
  tcpPerIP_.clear();
}

uint32_t TConnectData::Tick() const { return tick_ ? tick_() : TickCount32(); }

bool TConnectData::IsWhitelisted(const std::string& address) {
  const std::string list = SysVars::MaxWhitelist->sValue();
  for (const std::string& entry : ListEntries(list))
    if (MatchIPWhitelist(address, entry, true)) return true;
  return false;
}

TConnectData::ListGuard::ListGuard(std::mutex& m) : m_(m) {
  for (int i = 0; i < 1000; ++i) {
    if (m_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  m_.lock();
}

namespace {

void CountDown(std::unordered_map<std::string, int>& counts, const std::string& address) {
  auto it = counts.find(address);
  if (it != counts.end() && --it->second <= 0) counts.erase(it);
}

}  // namespace

int TConnectData::Add(RecordList& list, AddressCounts& counts, int& rejects, int maxAll, int maxIP,
                      platform::NetConnection* connection, const std::string& ID, const std::string& address,
                      const std::string& proxy, bool isHTTP, bool endsWait) {
  // The whitelist may name hosts that need a lookup: never while the lock is held.
  const bool whitelisted = (maxAll > 0 || maxIP > 0) && IsWhitelisted(address);
  // The record and its list node are made before the lock is taken: every connection passes
  // through here, and the allocations would be most of the time the lock is held. A refused
  // record was never listed, so freeing it (after the lock) takes nothing out.
  std::unique_ptr<TConnectRec> made(new TConnectRec(this, connection, ID, address, proxy, isHTTP, false));
  RecordList node(1, made.get());
  std::unique_ptr<platform::ConnectionData> previous;
  ListGuard guard(Lock);
  int waiting = 0;
  if (isHTTP) {
    auto it = httpWaiting_.find(address);
    if (it != httpWaiting_.end()) {
      if (endsWait && --it->second <= 0) {
        httpWaiting_.erase(it);
      } else {
        waiting = it->second;
      }
    }
  }
  int result = 0;
  // A limit of 0 (or below, which validation should never let through) is no limit.
  if (maxAll > 0 && !whitelisted && list.size() >= static_cast<size_t>(maxAll)) {
    result = 1;
  } else if (maxIP > 0 && !whitelisted) {
    auto it = counts.find(address);
    const size_t count = static_cast<size_t>(waiting) + (it == counts.end() ? 0 : static_cast<size_t>(it->second));
    if (count >= static_cast<size_t>(maxIP)) result = 2;
  }
  if (result != 0) {
    ++rejects;
    return result;
  }
  TConnectRec* record = made.release();
  record->place_ = node.begin();
  list.splice(list.end(), node);
  record->listed_ = true;
  ++counts[address];
  // The connection's earlier data object (an HTTP record before the WebSocket one) is freed after
  // the lock: its destructor takes the lock to leave its list.
  if (connection) {
    previous = std::move(connection->Data);
    connection->Data.reset(record);
  }
  return 0;
}

int TConnectData::AddHTTP(platform::NetConnection* connection, const std::string& address, bool endsWait) {
  return Add(HTTPList, httpPerIP_, HTTPRejects, SysVars::MaxHTTPConnections->iValue(), SysVars::MaxHTTPConnectionsIP->iValue(),
             connection, "", address, "", true, endsWait);
}

int TConnectData::AddTCP(platform::NetConnection* connection, const std::string& ID, const std::string& address,
                         const std::string& proxy) {
  return Add(TCPList, tcpPerIP_, TCPRejects, SysVars::MaxWSConnections->iValue(), SysVars::MaxWSConnectionsIP->iValue(),
             connection, ID, address, proxy, false, false);
}

void TConnectData::BeginHTTPWait(const std::string& address) {
  ListGuard guard(Lock);
  ++httpWaiting_[address];
}

void TConnectData::EndHTTPWait(const std::string& address) {
  ListGuard guard(Lock);
  auto it = httpWaiting_.find(address);
  if (it != httpWaiting_.end() && --it->second <= 0) httpWaiting_.erase(it);
}

void TConnectData::RemoveLocked(TConnectRec* record, RecordList* gone) {
  if (record->isAdmin || record->Killed) return;
  RecordList& list = record->isHTTP ? HTTPList : TCPList;
  if (!record->listed_) return;
  if (gone) {
    gone->splice(gone->end(), list, record->place_);
  } else {
    list.erase(record->place_);
  }
  record->listed_ = false;
  CountDown(record->isHTTP ? httpPerIP_ : tcpPerIP_, record->IP);
}

void TConnectData::RemoveConn(TConnectRec* record) {
  RecordList gone;  // the record's list node, freed once the lock is released
  ListGuard guard(Lock);
  RemoveLocked(record, &gone);
}

void TConnectData::SetRecordID(TConnectRec* record, const std::string& id) {
  ListGuard guard(Lock);
  record->ID = id;
}

std::string TConnectData::RecordID(const TConnectRec* record) {
  ListGuard guard(Lock);
  return record->ID;
}

void TConnectData::Tick(platform::NetConnection* connection, bool isHTTP) {
  if (!connection) return;
  TConnectRec* record = TConnectRec::Of(*connection);
  if (!record || record->owner_ != this || record->isAdmin || record->isHTTP != isHTTP) return;
  record->LastTick.store(Tick(), std::memory_order_relaxed);
}

void TConnectData::TickHTTP(platform::NetConnection* connection) { Tick(connection, true); }
void TConnectData::TickTCP(platform::NetConnection* connection) { Tick(connection, false); }

int TConnectData::KillIdle(RecordList& list, AddressCounts& counts) {
  const uint64_t limit = static_cast<uint64_t>(std::max(SysVars::ConnectionSweep->iValue(), 0)) * 60000u;
  if (limit == 0) return 0;
  ListGuard guard(Lock);
  const uint32_t now = Tick();
  int killed = 0;
  for (auto it = list.end(); it != list.begin();) {
    --it;
    TConnectRec* r = *it;
    if (static_cast<uint32_t>(now - r->LastTick.load(std::memory_order_relaxed)) < limit) continue;
    it = list.erase(it);
    r->listed_ = false;
    CountDown(counts, r->IP);
    r->Killed = true;
    // Only a shutdown: the connection's own thread closes the descriptor when it ends.
    if (r->Connection) r->Connection->Shutdown();
    ++killed;
  }
  return killed;
}

int TConnectData::KillIdleHTTP() { return KillIdle(HTTPList, httpPerIP_); }
int TConnectData::KillIdleTCP() { return KillIdle(TCPList, tcpPerIP_); }

int TConnectData::ClearHTTPRejects() {
  ListGuard guard(Lock);
  return std::exchange(HTTPRejects, 0);
}

int TConnectData::ClearTCPRejects() {
  ListGuard guard(Lock);
  return std::exchange(TCPRejects, 0);
}

size_t TConnectData::HTTPCount() {
  ListGuard guard(Lock);
  return HTTPList.size();
}

size_t TConnectData::TCPCount() {
  ListGuard guard(Lock);
  return TCPList.size();
}

size_t TConnectData::CountIP(const std::string& address, bool isHTTP) {
  ListGuard guard(Lock);
  const AddressCounts& counts = isHTTP ? httpPerIP_ : tcpPerIP_;
  auto it = counts.find(address);
  return it == counts.end() ? 0 : static_cast<size_t>(it->second);
}
