/*
 * Maps each table key to its set of viewers, with one mutex guarding the map in every method.
 */
#include "sessions/TableViewerIndex.h"

void TableViewerIndex::Add(const std::string& key, const Viewer& viewer) {
  std::lock_guard<std::mutex> guard(lock_);
  tables_[key].insert(viewer);
}

void TableViewerIndex::Remove(const std::string& key, const Viewer& viewer) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = tables_.find(key);
  if (it == tables_.end()) return;
  it->second.erase(viewer);
  // HasViewers only tests that the key exists, so an emptied set must not stay behind.
  if (it->second.empty()) tables_.erase(it);
}

std::vector<TableViewerIndex::Viewer> TableViewerIndex::Viewers(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = tables_.find(key);
  if (it == tables_.end()) return {};
  // Copied under the lock, so the caller can walk the result while other threads change the index.
  return std::vector<Viewer>(it->second.begin(), it->second.end());
}

bool TableViewerIndex::HasViewers(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  return tables_.find(key) != tables_.end();
}

TableViewerIndex& TableViewers() {
  static TableViewerIndex* index = new TableViewerIndex;
  return *index;
}
