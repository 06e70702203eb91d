#include "accounts/LookAlikeNames.h"

#include <unicode/uspoof.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "accounts/TAccountData.h"
#include "accounts/TPlayerData.h"
#include "base/UnicodeText.h"

namespace {

// Configured once, then only read: ICU allows checks on one checker from any thread.
const USpoofChecker* SpoofChecker() {
  static const std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    if (U_FAILURE(status)) made = nullptr;
    return std::unique_ptr<USpoofChecker, decltype(&uspoof_close)>(made, uspoof_close);
  }();
  return checker.get();
}

// Skeletons of the names seen so far. A name's skeleton never changes, so the cache cannot go stale;
// names no longer in the list are only skipped.
std::mutex g_skeletonsLock;
std::unordered_map<std::string, std::string> g_skeletons;

std::string CachedSkeleton(const std::string& name) {
  {
    std::lock_guard lock(g_skeletonsLock);
    auto it = g_skeletons.find(name);
    if (it != g_skeletons.end()) return it->second;
  }
  std::string skeleton = LookAlikeNames::Skeleton(name);
  std::lock_guard lock(g_skeletonsLock);
  return g_skeletons.emplace(name, std::move(skeleton)).first->second;
}

}  // namespace

namespace {

std::string IcuSkeleton(const USpoofChecker* checker, std::string_view text) {
  std::string out(text.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return "";
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return "";
}

}  // namespace

// The skeleton is taken before the case fold too: a capital I reads as a small l only as a capital.
std::string LookAlikeNames::Skeleton(std::string_view Name) {
  const USpoofChecker* checker = SpoofChecker();
  if (!checker || !IsValidUtf8(Name)) return "";
  const std::string first = IcuSkeleton(checker, Name);
  return first.empty() ? first : IcuSkeleton(checker, FoldCaseText(first));
}

std::string LookAlikeNames::Holder(std::string_view Name) {
  const std::string wanted = Skeleton(Name);
  if (wanted.empty()) return "";
  for (const std::string& key : AccountList->GetKeys()) {
    if (SameText(key, Name)) continue;
    if (CachedSkeleton(key) == wanted) return key;
  }
  return "";
}

DXHold<TAccountData> LookAlikeNames::AddAccount(const std::string& Player, std::string* Holder) {
  static std::mutex addLock;
  auto* created = new TAccountData(Player);
  created->OpenObj();
  {
    std::lock_guard lock(addLock);
    std::string holder = LookAlikeNames::Holder(Player);
    if (!holder.empty() || !AccountList->AddKeyObject(Player, created)) {
      DXObject::Release(created);
      delete created;
      if (Holder) *Holder = std::move(holder);
      return {};
    }
  }
  DXHold<TAccountData> account(created);
  if (PlayerData) PlayerData->DeleteTransactions(Player);
  return account;
}
