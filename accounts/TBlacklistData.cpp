/*
 * Holds the seven texts of one blacklist entry and passes every property through Read or Write,
 * which take the object's lock. A getter returns a copy made under that lock, so no caller keeps a
 * reference to a field that another thread may be rewriting. The lock covers one property at a
 * time: two getters called in a row may see a change made between them.
 */
#include "accounts/TBlacklistData.h"

DXObjectList* BlacklistList = nullptr;
std::recursive_mutex BlacklistLock;

namespace {
DXGlobalList blacklistOwner(BlacklistList);
}  // namespace

TBlacklistData::TBlacklistData(const std::string& ID, const std::string& Date, const std::string& Player,
                               const std::string& IP, const std::string& PC, const std::string& Match,
                               const std::string& Note)
    : FDate(Date), FID(ID), FIP(IP), FMatch(Match), FNote(Note), FPC(PC), FPlayer(Player) {}

// The field comes in by reference, so its text is not touched until the return statement copies
// it, with the guard still held.
std::string TBlacklistData::Read(const std::string& field) {
  try {
    TReadGuard guard(Lock);
    return field;
  } catch (...) {
    return std::string();  // a failing copy reads as empty
  }
}

void TBlacklistData::Write(std::string& field, const std::string& v) {
  TWriteGuard guard(Lock);
  field = v;
}

std::string TBlacklistData::Date() { return Read(FDate); }
void TBlacklistData::SetDate(const std::string& v) { Write(FDate, v); }
std::string TBlacklistData::ID() { return Read(FID); }
void TBlacklistData::SetID(const std::string& v) { Write(FID, v); }
std::string TBlacklistData::IP() { return Read(FIP); }
void TBlacklistData::SetIP(const std::string& v) { Write(FIP, v); }
std::string TBlacklistData::Match() { return Read(FMatch); }
void TBlacklistData::SetMatch(const std::string& v) { Write(FMatch, v); }
std::string TBlacklistData::Note() { return Read(FNote); }
void TBlacklistData::SetNote(const std::string& v) { Write(FNote, v); }
std::string TBlacklistData::PC() { return Read(FPC); }
void TBlacklistData::SetPC(const std::string& v) { Write(FPC, v); }
std::string TBlacklistData::Player() { return Read(FPlayer); }
void TBlacklistData::SetPlayer(const std::string& v) { Write(FPlayer, v); }
