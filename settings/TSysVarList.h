#pragma once
// The console's list of settings: for each of the 14 sections a header entry, then the section's
// settings in order (279 entries). The console and the API find settings only through it.
#include <memory>
#include <string>
#include <vector>

class TSysVar;

class TSysVarList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TSysVar* operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  std::vector<TSysVar*>::const_iterator begin() const { return items_.begin(); }
  std::vector<TSysVar*>::const_iterator end() const { return items_.end(); }

  // Takes a header entry and owns it.
  void AddHeader(std::unique_ptr<TSysVar> header);
  // Lists a setting that lives elsewhere (its SysVars:: global).
  void AddSetting(TSysVar* setting);
  void Clear();

  // The listed setting with this key, compared without regard to case; nullptr for none (headers
  // have no key, and SiteNewsDate is not listed).
  TSysVar* Find(const std::string& key) const;

 private:
  std::vector<TSysVar*> items_;
  std::vector<std::unique_ptr<TSysVar>> headers_;
};

extern TSysVarList* SysVarList;
