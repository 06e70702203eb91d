/*
 * Keeps one process-wide map from resource name to bytes, filled a table at a time and searched
 * under the same lock.
 */
#include "base/Resources.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::string_view, std::less<>> byName;
};

// Built at the first call, so tables may register during static initialisation in any order.
Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterResources(const TResource* table, size_t count) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (size_t i = 0; i < count; ++i) r.byName[std::string(table[i].Name)] = table[i].Data;
}

bool FindResource(std::string_view name, std::string_view& data) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return false;
  data = it->second;
  return true;
}
