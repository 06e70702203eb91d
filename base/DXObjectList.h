#pragma once
// A keyed list of DXObjects: sorted, keys compared without regard to case, every operation under
// the list's own lock. Lock order: the list's lock before an object's counter lock, never the
// reverse (releasing an object never touches the list).
//
// The holder's protocol: open with GetKeyObject, GetIndexObject or OpenObject (nil/false means
// "not there"), use, then on every path release (DXObject::Release, or hold it in a DXHold).
// To walk a list, go by index from 0 to Count()-1 skipping nils, or copy the keys and open each.
#include <mutex>
#include <string>
#include <vector>

#include "base/DXObject.h"

struct DXKeyEntry {
  std::string Key;
  DXObject* Obj = nullptr;
};

class DXObjectList {
 public:
  DXObjectList() = default;
  // Clear(false): objects still held survive and are freed by their last holder.
  ~DXObjectList();
  DXObjectList(const DXObjectList&) = delete;
  DXObjectList& operator=(const DXObjectList&) = delete;

  bool IsObject(const std::string& key);
  // False when the key is present already (any case). The object is not opened.
  bool AddKeyObject(const std::string& key, DXObject* obj);
  // Many at once (a store's load): the same rule as AddKeyObject for each entry in the given order
  // (a key present already, or given earlier in `entries`, in any case, is refused), in one sort
  // rather than one insertion each. Returns the refused entries in their given order; their objects
  // are the caller's.
  std::vector<DXKeyEntry> AddKeyObjects(std::vector<DXKeyEntry> entries);
  // The object opened for the caller, or nil when absent or killed.
  DXObject* GetKeyObject(const std::string& key);
  DXObject* GetIndexObject(int index);
  // Opens an object the caller kept a pointer to, if it is still in the list and alive.
  bool OpenObject(DXObject* obj);
  // Every key followed by CR LF, in sorted order.
  std::string GetKeyList();
  // The keys in sorted order.
  std::vector<std::string> GetKeys();
  // Marks the key's object killed, frees it when nobody holds it, and drops the entry.
  bool RemoveKey(const std::string& key);
  // Marks the object killed whether or not it is listed and frees it when nobody holds it;
  // true only when it was listed.
  bool RemoveObject(DXObject* obj);
  // Moves a listed object to NewKey in sorted place; true for any non-nil object. Callers test
  // IsObject(NewKey) first: this does not refuse a taken key.
  bool ResortObject(DXObject* obj, const std::string& newKey);
  // Kills every object, frees those nobody holds (all of them with force), empties the list.
  void Clear(bool force);
  int Count();

  // Raw access for a walk under the list's lock; UnlockList on every path.
  std::vector<DXKeyEntry>& LockList();
  void UnlockList();

 private:
  // First index whose key is not below `key`.
  size_t LowerBound(const std::string& key) const;
  // Index of an entry whose key equals `key` (any case), or -1.
  int FindKey(const std::string& key) const;
  int FindObject(const DXObject* obj) const;
  void InsertSorted(DXKeyEntry entry);

  std::recursive_mutex CS;
  std::vector<DXKeyEntry> KeyList;
};

// Owns one of the global lists for the life of the program: creates it when the program loads and,
// when it ends, clears it with force and frees it.
class DXGlobalList {
 public:
  explicit DXGlobalList(DXObjectList*& global) : global_(global) { global_ = new DXObjectList; }
  ~DXGlobalList() {
    global_->Clear(true);
    delete global_;
    global_ = nullptr;
  }
  DXGlobalList(const DXGlobalList&) = delete;
  DXGlobalList& operator=(const DXGlobalList&) = delete;

 private:
  DXObjectList*& global_;
};
