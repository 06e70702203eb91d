#pragma once
// Base of every long-lived object that several threads reach through a keyed list (accounts,
// sessions, tables, tournaments, blacklist entries, e-mail lists).
//
// A user opens the object through its list, works on it and releases it. Removal from the list
// only marks the object killed; whoever holds it last frees it. The object never frees itself:
// ReleaseAndFree and FreeNow return true when the caller must delete it at once.
#include <cstdint>
#include <mutex>

#include "base/TMREWLock.h"

class DXObject {
 public:
  DXObject() = default;
  virtual ~DXObject() = default;
  DXObject(const DXObject&) = delete;
  DXObject& operator=(const DXObject&) = delete;

  // Adds a holder unless the object was killed; false when killed.
  bool OpenObj();
  // Drops one holder; true when that was the last holder of a killed object (delete it now).
  bool ReleaseAndFree();
  // Marks the object killed; true when nobody holds it (delete it now).
  bool FreeNow();
  int32_t GetAccessCount();

  // The holder's release step in one call: ReleaseAndFree, and delete when it says so.
  // Nil is accepted and ignored.
  static void Release(DXObject* obj);

  // Guards the subclass's own data; the base never takes it.
  TMREWLock Lock;

 private:
  std::mutex CS;  // guards AccessCount and Kill only
  int32_t AccessCount = 0;
  bool Kill = false;
};

// Holds an opened object for one scope and releases it on every path.
//   DXHold<TRingGame> game(RingGameList->GetKeyObject(id));
//   if (!game) return;   // not there
template <class T>
class DXHold {
 public:
  DXHold() = default;
  // Takes over one hold of an object the caller has opened (nil allowed).
  explicit DXHold(DXObject* opened) : p_(static_cast<T*>(opened)) {}
  ~DXHold() { reset(); }
  DXHold(const DXHold&) = delete;
  DXHold& operator=(const DXHold&) = delete;
  DXHold(DXHold&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  DXHold& operator=(DXHold&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) {
      DXObject::Release(p_);
      p_ = nullptr;
    }
  }

 private:
  T* p_ = nullptr;
};
