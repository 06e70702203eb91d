#include "settings/LangVarList.h"

TLangVarList LangVarList;

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Keys are ASCII letters and digits; a key given with any other character matches nothing.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

int TLangVarList::IndexOf(std::string_view key) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameKey(FItems[i]->Key(), key)) return static_cast<int>(i);
  return -1;
}

TLangVar* TLangVarList::Find(std::string_view key) const {
  const int i = IndexOf(key);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)];
}

TLangVar* TLangVarList::FindText(std::string_view key) const {
  if (key.empty()) return nullptr;
  return Find(key);
}

void TLangVarList::AddOwned(std::unique_ptr<TLangVar> v) {
  FItems.push_back(v.get());
  FOwned.push_back(std::move(v));
}

void TLangVarList::Clear() {
  FItems.clear();
  FOwned.clear();
}

void CreateLangVars() {
  for (const TLangSection& section : LangSections)
    for (TLangVar& v : section.Texts) v.Reset();
}

void AddLangVar(TLangVar& v) {
  LangVarList.Add(v);
}

void BuildLangVarList() {
  LangVarList.Clear();
  for (const TLangSection& section : LangSections) {
    LangVarList.AddOwned(std::make_unique<TLangVar>("", "", section.Title, section.Description, false));
    for (TLangVar& v : section.Texts) AddLangVar(v);
  }
}

std::string LoadLanguageTexts() {
  CreateLangVars();
  BuildLangVarList();
  return {};
}

void FreeLanguageTexts() {
  LangVarList.Clear();
  CreateLangVars();
}
