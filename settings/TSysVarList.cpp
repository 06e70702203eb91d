/*
 * Keeps one ordered list of header entries, which it owns, and settings, which it only points to.
 */
#include "settings/TSysVarList.h"

#include "base/UnicodeText.h"

#include "settings/TSysVar.h"

void TSysVarList::AddHeader(std::unique_ptr<TSysVar> header) {
  // Listed before the move, which leaves header null.
  items_.push_back(header.get());
  headers_.push_back(std::move(header));
}

void TSysVarList::AddSetting(TSysVar* setting) { items_.push_back(setting); }

void TSysVarList::Clear() {
  items_.clear();
  headers_.clear();
}

TSysVar* TSysVarList::Find(const std::string& key) const {
  if (key.empty()) return nullptr;
  for (TSysVar* v : items_)
    if (SameText(v->Key(), key)) return v;
  return nullptr;
}
