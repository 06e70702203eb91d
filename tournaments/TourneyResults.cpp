/*
 * Keeps results in one deque, oldest first, with every access under one mutex.
 */
#include "tournaments/TourneyResults.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

std::mutex g_resultsLock;
std::deque<std::pair<int, std::string>> g_results;

}  // namespace

void AddTourneyResult(int Number, const std::string& Text) {
  std::lock_guard<std::mutex> g(g_resultsLock);
  // A number added again loses its old entry and rejoins at the back, so numbers stay unique and
  // its age restarts.
  for (auto it = g_results.begin(); it != g_results.end(); ++it)
    if (it->first == Number) {
      g_results.erase(it);
      break;
    }
  g_results.emplace_back(Number, Text);
  while (g_results.size() > kMaxCachedResults) g_results.pop_front();
}

bool GetTourneyResult(int Number, std::string& Text) {
  std::lock_guard<std::mutex> g(g_resultsLock);
  for (const auto& [number, text] : g_results)
    if (number == Number) {
      // Copied under the lock, as a later add may evict the entry.
      Text = text;
      return true;
    }
  return false;
}
