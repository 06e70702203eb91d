/*
 * Keeps key and object pairs in one vector sorted by key, so a key is found by binary search and
 * an object pointer by a linear scan. Public operations work on the vector under the recursive
 * list lock; the private helpers take no lock and rely on their caller holding it. Lookups that
 * hand out an object open it before the lock is dropped, so a removal on another thread cannot
 * free it in between. Removals take the entry out and delete the object only when FreeNow reports
 * no holder.
 */
#include "base/DXObjectList.h"

#include <algorithm>

#include "base/UnicodeText.h"

namespace {

// Key order: compared without regard to letter case.
int CompareKeys(const std::string& a, const std::string& b) { return CompareText(a, b); }

}  // namespace

DXObjectList::~DXObjectList() { Clear(false); }

// Gives KeyList.size() when every stored key sorts below key: with Alpha and beta stored, BETA
// gives 1 and zeta gives 2, which FindKey must not index.
size_t DXObjectList::LowerBound(const std::string& key) const {
  auto it = std::lower_bound(KeyList.begin(), KeyList.end(), key,
                             [](const DXKeyEntry& e, const std::string& k) { return CompareKeys(e.Key, k) < 0; });
  return static_cast<size_t>(it - KeyList.begin());
}

int DXObjectList::FindKey(const std::string& key) const {
  size_t i = LowerBound(key);
  if (i < KeyList.size() && CompareKeys(KeyList[i].Key, key) == 0) return static_cast<int>(i);
  return -1;
}

int DXObjectList::FindObject(const DXObject* obj) const {
  // Compares addresses only, so OpenObject can test a pointer before touching the object behind
  // it.
  for (size_t i = 0; i < KeyList.size(); ++i)
    if (KeyList[i].Obj == obj) return static_cast<int>(i);
  return -1;
}

void DXObjectList::InsertSorted(DXKeyEntry entry) {
  // After any equal keys, so entries with equal keys keep their arrival order.
  auto it = std::upper_bound(KeyList.begin(), KeyList.end(), entry.Key,
                             [](const std::string& k, const DXKeyEntry& e) { return CompareKeys(k, e.Key) < 0; });
  KeyList.insert(it, std::move(entry));
}

bool DXObjectList::IsObject(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    return FindKey(key) >= 0;
  } catch (...) {
    return false;
  }
}

bool DXObjectList::AddKeyObject(const std::string& key, DXObject* obj) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    if (FindKey(key) >= 0) return false;
    InsertSorted(DXKeyEntry{key, obj});
    return true;
  } catch (...) {
    return false;
  }
}

// Merges two sorted runs, refusing an entry that equals a stored key or the key merged last. With
// b stored and A, a, B given, A is merged, a is refused against A, B is refused against b, and
// then b follows: the list is A, b and the result is a, B.
std::vector<DXKeyEntry> DXObjectList::AddKeyObjects(std::vector<DXKeyEntry> entries) {
  // Sorted by key and, among equal keys, by their given order, so the first given of equal keys is
  // the one kept. The sort runs before the lock is taken.
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareKeys(entries[a].Key, entries[b].Key) < 0; });
  std::vector<bool> refused(entries.size(), false);
  std::lock_guard<std::recursive_mutex> lk(CS);
  std::vector<DXKeyEntry> merged;
  merged.reserve(KeyList.size() + entries.size());
  size_t i = 0, j = 0;
  while (i < KeyList.size() || j < order.size()) {
    if (j == order.size()) {
      merged.push_back(std::move(KeyList[i++]));
      continue;
    }
    DXKeyEntry& next = entries[order[j]];
    // Once the stored keys run out, 1 stands for a greater stored key, so leftover entries are
    // still checked against the last merged key.
    const int c = i < KeyList.size() ? CompareKeys(KeyList[i].Key, next.Key) : 1;
    if (c < 0) {
      merged.push_back(std::move(KeyList[i++]));
    } else if (c == 0 || (!merged.empty() && CompareKeys(merged.back().Key, next.Key) == 0)) {
      refused[order[j++]] = true;
    } else {
      merged.push_back(std::move(next));
      ++j;
    }
  }
  KeyList.swap(merged);
  std::vector<DXKeyEntry> out;
  for (size_t k = 0; k < entries.size(); ++k)
    if (refused[k]) out.push_back(std::move(entries[k]));
  return out;
}

DXObject* DXObjectList::GetKeyObject(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    int i = FindKey(key);
    if (i < 0) return nullptr;
    DXObject* obj = KeyList[i].Obj;
    return obj && obj->OpenObj() ? obj : nullptr;
  } catch (...) {
    return nullptr;
  }
}

DXObject* DXObjectList::GetIndexObject(int index) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  // Another thread may have removed entries since the caller read Count(), so a stale index gives
  // nil.
  if (index < 0 || static_cast<size_t>(index) >= KeyList.size()) return nullptr;
  DXObject* obj = KeyList[index].Obj;
  return obj && obj->OpenObj() ? obj : nullptr;
}

bool DXObjectList::OpenObject(DXObject* obj) {
  if (!obj) return false;
  std::lock_guard<std::recursive_mutex> lk(CS);
  if (FindObject(obj) < 0) return false;
  return obj->OpenObj();
}

std::string DXObjectList::GetKeyList() {
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    std::string text;
    for (const auto& e : KeyList) {
      text += e.Key;
      text += "\r\n";
    }
    return text;
  } catch (...) {
    return std::string();
  }
}

std::vector<std::string> DXObjectList::GetKeys() {
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    std::vector<std::string> keys;
    keys.reserve(KeyList.size());
    for (const auto& e : KeyList) keys.push_back(e.Key);
    return keys;
  } catch (...) {
    return {};
  }
}

bool DXObjectList::RemoveKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  int i = FindKey(key);
  if (i < 0) return false;
  DXObject* obj = KeyList[i].Obj;
  KeyList.erase(KeyList.begin() + i);
  if (obj && obj->FreeNow()) delete obj;
  return true;
}

bool DXObjectList::RemoveObject(DXObject* obj) {
  if (!obj) return false;
  std::lock_guard<std::recursive_mutex> lk(CS);
  int i = FindObject(obj);
  if (i >= 0) KeyList.erase(KeyList.begin() + i);
  // Runs for an unlisted object too, so obj must still exist when it is passed in.
  if (obj->FreeNow()) delete obj;
  return i >= 0;
}

bool DXObjectList::ResortObject(DXObject* obj, const std::string& newKey) {
  if (!obj) return false;
  std::lock_guard<std::recursive_mutex> lk(CS);
  try {
    int i = FindObject(obj);
    if (i >= 0) {
      KeyList.erase(KeyList.begin() + i);
      InsertSorted(DXKeyEntry{newKey, obj});
    }
  } catch (...) {
  }
  return true;
}

void DXObjectList::Clear(bool force) {
  std::lock_guard<std::recursive_mutex> lk(CS);
  std::vector<DXKeyEntry> entries;
  entries.swap(KeyList);
  for (auto& e : entries) {
    if (!e.Obj) continue;
    bool unheld = e.Obj->FreeNow();
    // With force a held object is deleted as well, so no holder may use or release it afterwards.
    if (unheld || force) delete e.Obj;
  }
}

int DXObjectList::Count() {
  std::lock_guard<std::recursive_mutex> lk(CS);
  return static_cast<int>(KeyList.size());
}

// Returns with the lock held, and the same thread must call UnlockList. That thread may call other
// methods meanwhile, as the mutex is recursive, but adding or removing entries invalidates
// iterators into the vector.
std::vector<DXKeyEntry>& DXObjectList::LockList() {
  CS.lock();
  return KeyList;
}

void DXObjectList::UnlockList() { CS.unlock(); }
