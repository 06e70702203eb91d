/*
 * Counts an object's users under one lock and puts off its deletion until the last has gone.
 */
#include "base/DXObject.h"

bool DXObject::OpenObj() {
  std::lock_guard<std::mutex> lk(CS);
  if (Kill) return false;
  ++AccessCount;
  return true;
}

bool DXObject::ReleaseAndFree() {
  std::lock_guard<std::mutex> lk(CS);
  --AccessCount;
  return AccessCount <= 0 && Kill;
}

bool DXObject::FreeNow() {
  std::lock_guard<std::mutex> lk(CS);
  Kill = true;
  // True leaves the deletion to the caller; otherwise the last Release does it.
  return AccessCount <= 0;
}

int32_t DXObject::GetAccessCount() {
  std::lock_guard<std::mutex> lk(CS);
  return AccessCount;
}

void DXObject::Release(DXObject* obj) {
  if (obj && obj->ReleaseAndFree()) delete obj;
}
