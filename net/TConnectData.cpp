#include "net/TConnectData.h"

#include <algorithm>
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
}

uint32_t TConnectData::Tick() const { return tick_ ? tick_() : TickCount32(); }

bool TConnectData::IsWhitelisted(const std::string& address) {
  const std::string list = SysVars::MaxWhitelist->sValue();
  for (const std::string& entry : ListEntries(list))
    if (MatchIPWhitelist(address, entry, true)) return true;
  return false;
}

int TConnectData::Add(std::vector<TConnectRec*>& list, int& rejects, int maxAll, int maxIP,
                      platform::NetConnection* connection, const std::string& ID, const std::string& address,
                      const std::string& proxy, bool isHTTP, bool endsWait) {
  // The whitelist may name hosts that need a lookup: never while the lock is held.
  const bool whitelisted = (maxAll > 0 || maxIP > 0) && IsWhitelisted(address);
  TWriteGuard guard(Lock);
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
    size_t count = static_cast<size_t>(waiting);
    for (const TConnectRec* r : list)
      if (r->IP == address) ++count;
    if (count >= static_cast<size_t>(maxIP)) result = 2;
  }
  if (result != 0) {
    ++rejects;
    return result;
  }
  list.push_back(TConnectRec::Create(this, connection, ID, address, proxy, isHTTP, false));
  return 0;
}

int TConnectData::AddHTTP(platform::NetConnection* connection, const std::string& address, bool endsWait) {
  return Add(HTTPList, HTTPRejects, SysVars::MaxHTTPConnections->iValue(), SysVars::MaxHTTPConnectionsIP->iValue(),
             connection, "", address, "", true, endsWait);
}

int TConnectData::AddTCP(platform::NetConnection* connection, const std::string& ID, const std::string& address,
                         const std::string& proxy) {
  return Add(TCPList, TCPRejects, SysVars::MaxWSConnections->iValue(), SysVars::MaxWSConnectionsIP->iValue(),
             connection, ID, address, proxy, false, false);
}

void TConnectData::BeginHTTPWait(const std::string& address) {
  TWriteGuard guard(Lock);
  ++httpWaiting_[address];
}

void TConnectData::EndHTTPWait(const std::string& address) {
  TWriteGuard guard(Lock);
  auto it = httpWaiting_.find(address);
  if (it != httpWaiting_.end() && --it->second <= 0) httpWaiting_.erase(it);
}

void TConnectData::RemoveLocked(TConnectRec* record) {
  if (record->isAdmin || record->Killed) return;
  std::vector<TConnectRec*>& list = record->isHTTP ? HTTPList : TCPList;
  auto it = std::find(list.begin(), list.end(), record);
  if (it != list.end()) list.erase(it);
}

void TConnectData::RemoveConn(TConnectRec* record) {
  TWriteGuard guard(Lock);
  RemoveLocked(record);
}

void TConnectData::Tick(std::vector<TConnectRec*>& list, platform::NetConnection* connection) {
  const uint32_t now = Tick();
  TWriteGuard guard(Lock);
  for (TConnectRec* r : list) {
    if (r->Connection == connection) {
      r->LastTick = now;
      return;
    }
  }
}

void TConnectData::TickHTTP(platform::NetConnection* connection) { Tick(HTTPList, connection); }
void TConnectData::TickTCP(platform::NetConnection* connection) { Tick(TCPList, connection); }

int TConnectData::KillIdle(std::vector<TConnectRec*>& list) {
  const uint64_t limit = static_cast<uint64_t>(std::max(SysVars::ConnectionSweep->iValue(), 0)) * 60000u;
  if (limit == 0) return 0;
  TWriteGuard guard(Lock);
  const uint32_t now = Tick();
  int killed = 0;
  for (size_t i = list.size(); i-- > 0;) {
    TConnectRec* r = list[i];
    if (static_cast<uint32_t>(now - r->LastTick) < limit) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    r->Killed = true;
    // Only a shutdown: the connection's own thread closes the descriptor when it ends.
    if (r->Connection) r->Connection->Shutdown();
    ++killed;
  }
  return killed;
}

int TConnectData::KillIdleHTTP() { return KillIdle(HTTPList); }
int TConnectData::KillIdleTCP() { return KillIdle(TCPList); }

int TConnectData::ClearHTTPRejects() {
  TWriteGuard guard(Lock);
  return std::exchange(HTTPRejects, 0);
}

int TConnectData::ClearTCPRejects() {
  TWriteGuard guard(Lock);
  return std::exchange(TCPRejects, 0);
}

size_t TConnectData::HTTPCount() {
  TWriteGuard guard(Lock);
  return HTTPList.size();
}

size_t TConnectData::TCPCount() {
  TWriteGuard guard(Lock);
  return TCPList.size();
}
