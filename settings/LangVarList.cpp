/*
 * Builds the ordered list of language texts and drives its start-up and shutdown. Loading opens
 * the store first, puts every table text back to its default, then appends each section's header
 * and texts, reading the stored translations as each text goes in. Headers belong to the list; the
 * table's texts are only pointed to.
 */
#include "settings/LangVarList.h"

#include "base/UnicodeText.h"
#include "settings/TLanguageDB.h"

TLangVarList LangVarList;

int TLangVarList::IndexOf(std::string_view key) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i]->Key(), key)) return static_cast<int>(i);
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
  // The raw pointer is taken before the move, which leaves v null; FOwned then keeps that address
  // valid until Clear.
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
  if (!v.Key().empty()) LanguageDB->ReadSettings(&v);
}

void BuildLangVarList() {
  LangVarList.Clear();
  for (const TLangSection& section : LangSections) {
    LangVarList.AddOwned(std::make_unique<TLangVar>("", "", section.Title, section.Description, false));
    for (TLangVar& v : section.Texts) AddLangVar(v);
  }
}

std::string LoadLanguageTexts() {
  std::string error = LanguageDB->LoadSettings();
  CreateLangVars();
  // The rows a new file gains go in as one transaction rather than 1036 synchronous ones.
  LanguageDB->PauseUpdates();
  BuildLangVarList();
  LanguageDB->ResumeUpdates();
  return error;
}

void FreeLanguageTexts() {
  LangVarList.Clear();
  LanguageDB->Close();
  CreateLangVars();
}
