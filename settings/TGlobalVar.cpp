/*
 * Keeps the server's run-time figures for many threads at once, guarded in two ways. The byte
 * totals are atomics, so counting traffic never waits for the lock; the other properties here go
 * through Get and Put, which copy the value under the object's shared or exclusive lock. Each call
 * locks for itself, so two getters in a row may show values from different moments. The identifier
 * counters are stepped under the same lock, and the font lookup reads the settings rather than
 * this object's fields.
 */
#include "settings/TGlobalVar.h"

#include <cstdio>

#include "settings/SysVars.h"
#include "settings/TSysVar.h"

// Relaxed order is enough because the total stands alone: no other data is published through it.
int64_t TGlobalVar::BytesIn() const { return bytesIn_.load(std::memory_order_relaxed); }
void TGlobalVar::SetBytesIn(int64_t v) { bytesIn_.store(v, std::memory_order_relaxed); }
int64_t TGlobalVar::BytesOut() const { return bytesOut_.load(std::memory_order_relaxed); }
void TGlobalVar::SetBytesOut(int64_t v) { bytesOut_.store(v, std::memory_order_relaxed); }
double TGlobalVar::CPUPercent() const { return Get(cpuPercent_); }
void TGlobalVar::SetCPUPercent(double v) { Put(cpuPercent_, v); }
// Returns a copy made under the lock, so the caller's text stays whole when another thread sets a
// new folder.
std::string TGlobalVar::DataFolder() const { return Get(dataFolder_); }
void TGlobalVar::SetDataFolder(const std::string& v) { Put(dataFolder_, v); }
int TGlobalVar::FilledSeats() const { return Get(filledSeats_); }
void TGlobalVar::SetFilledSeats(int v) { Put(filledSeats_, v); }
uint64_t TGlobalVar::LastRefresh() const { return Get(lastRefresh_); }
void TGlobalVar::SetLastRefresh(uint64_t v) { Put(lastRefresh_, v); }
bool TGlobalVar::Listed() const { return Get(listed_); }
void TGlobalVar::SetListed(bool v) { Put(listed_, v); }
int TGlobalVar::Logins() const { return Get(logins_); }
void TGlobalVar::SetLogins(int v) { Put(logins_, v); }
uint32_t TGlobalVar::Memory() const { return Get(memory_); }
void TGlobalVar::SetMemory(uint32_t v) { Put(memory_, v); }
int TGlobalVar::RunningRing() const { return Get(runningRing_); }
void TGlobalVar::SetRunningRing(int v) { Put(runningRing_, v); }
int TGlobalVar::RunningTrny() const { return Get(runningTrny_); }
void TGlobalVar::SetRunningTrny(int v) { Put(runningTrny_, v); }
std::string TGlobalVar::SerialNumber() const { return Get(serialNumber_); }
void TGlobalVar::SetSerialNumber(const std::string& v) { Put(serialNumber_, v); }
std::string TGlobalVar::TableID() const { return Get(tableID_); }
void TGlobalVar::SetTableID(const std::string& v) { Put(tableID_, v); }
std::string TGlobalVar::TableFinalID() const { return Get(tableFinalID_); }
void TGlobalVar::SetTableFinalID(const std::string& v) { Put(tableFinalID_, v); }
int TGlobalVar::Threads() const { return Get(threads_); }
void TGlobalVar::SetThreads(int v) { Put(threads_, v); }
int TGlobalVar::UpSeconds() const { return Get(upSeconds_); }
void TGlobalVar::SetUpSeconds(int v) { Put(upSeconds_, v); }
std::string TGlobalVar::UpTime() const { return Get(upTime_); }
void TGlobalVar::SetUpTime(const std::string& v) { Put(upTime_, v); }
std::string TGlobalVar::URLDec() const { return Get(urlDec_); }
void TGlobalVar::SetURLDec(const std::string& v) { Put(urlDec_, v); }
std::string TGlobalVar::URLEnc() const { return Get(urlEnc_); }
void TGlobalVar::SetURLEnc(const std::string& v) { Put(urlEnc_, v); }
std::string TGlobalVar::URLSalt() const { return Get(urlSalt_); }
void TGlobalVar::SetURLSalt(const std::string& v) { Put(urlSalt_, v); }
std::string TGlobalVar::URLCRC() const { return Get(urlCRC_); }
void TGlobalVar::SetURLCRC(const std::string& v) { Put(urlCRC_, v); }

// Steps the counter and formats the new value as eight upper-case hexadecimal digits after the
// prefix. The counter must be a field guarded by lock_. From 0 the first call gives 00000001, the
// tenth 0000000A and the sixteenth 00000010.
std::string TGlobalVar::NextID(int32_t& counter, const char* prefix) {
  uint32_t n;
  {
    std::unique_lock g(lock_);
    // Wraps like the signed counter it stands for; a negative count prints as its two's complement.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    // The new value is taken while the lock is still held; reading the counter after release could
    // give two callers the same identifier.
    n = static_cast<uint32_t>(counter);
  }
  // Eight digits and the closing zero need 9 bytes, so the text always fits.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", n);
  return prefix + std::string(buf);
}

std::string TGlobalVar::NextAdminID() { return NextID(nextAdminID_, "A-"); }
std::string TGlobalVar::NextBlackListKey() { return NextID(nextBlacklistKey_, ""); }

// One atomic addition; a BytesIn followed by SetBytesIn would lose what another thread added in
// between.
void TGlobalVar::SumBytesIn(int64_t count) { bytesIn_.fetch_add(count, std::memory_order_relaxed); }

void TGlobalVar::SumBytesOut(int64_t count) { bytesOut_.fetch_add(count, std::memory_order_relaxed); }

// Reading and clearing are one exchange, so bytes counted at the same time land either in the
// returned total or in the next one, never in both or neither.
int64_t TGlobalVar::ResetBytesIn() { return bytesIn_.exchange(0, std::memory_order_relaxed); }

int64_t TGlobalVar::ResetBytesOut() { return bytesOut_.exchange(0, std::memory_order_relaxed); }

std::string TGlobalVar::FontFamily(int lang) const {
  TSysVar* const slots[] = {SysVars::FontFamily,  SysVars::FontFamily1, SysVars::FontFamily2,
                            SysVars::FontFamily3, SysVars::FontFamily4, SysVars::FontFamily5};
  // The range check comes before the index; slot 7, for example, gives the empty text, skips the
  // loop and ends at the fallback.
  std::string v = (lang >= 0 && lang <= 5) ? slots[lang]->sValue() : "";
  // Bytes are compared unsigned: where char is signed, the bytes of non-ASCII UTF-8 letters would
  // be negative and pass for blanks.
  for (unsigned char c : v)
    if (c > ' ') return v;  // kept untrimmed
  // For slot 0 this is the same setting again, so a blank FontFamily comes back blank.
  return SysVars::FontFamily->sValue();
}
