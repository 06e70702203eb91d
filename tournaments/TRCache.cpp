/*
 * Keeps the entries in one shared vector that grows to its limit and is then reused as a ring,
 * under a single mutex.
 */
#include "tournaments/TRCache.h"

#include <mutex>
#include <vector>

namespace {

constexpr size_t kResultSlots = 100;

struct ResultCache {
  std::mutex lock;
  std::vector<std::string> entries;
  size_t next = 0;  // the slot the next entry goes to once all are used
};

ResultCache& Cache() {
  static ResultCache cache;
  return cache;
}

}  // namespace

void AddTourneyResult(const std::string& Number, const std::string& Text) {
  ResultCache& c = Cache();
  std::string entry = Number + "=" + Text;
  std::lock_guard<std::mutex> g(c.lock);
  if (c.entries.size() >= kResultSlots) c.entries[c.next] = std::move(entry);
  else c.entries.push_back(std::move(entry));
  // Advances while the vector still grows too, so it is back at 0, the oldest entry, once slot 99
  // is filled.
  c.next = (c.next + 1) % kResultSlots;
}

std::string GetTourneyResult(const std::string& Number) {
  ResultCache& c = Cache();
  std::lock_guard<std::mutex> g(c.lock);
  for (const std::string& entry : c.entries) {
    // Only the first "=" ends the number; the block has more of its own.
    const size_t eq = entry.find('=');
    if (entry.compare(0, eq, Number) == 0 && eq == Number.size()) return entry.substr(eq + 1);
  }
  return std::string();
}

void ClearTourneyResults() {
  ResultCache& c = Cache();
  std::lock_guard<std::mutex> g(c.lock);
  c.entries.clear();
  // A leftover position would later overwrite a slot that is not the oldest.
  c.next = 0;
}
