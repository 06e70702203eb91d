#pragma once
// The ordered list of every language text, and its loading at start-up.
//
// How code reaches a text: through its global pointer in namespace LangVars, named exactly as the
// key (settings/LangVars.h), as settings are reached through SysVars::<Key>:
// LangVars::AccountBanned->Value(lang), LangVars::DealerWins->Fill(lang, {player, amount, hand}).
// The pointers are never null and the texts exist for the whole process with their built-in
// defaults, so they can be read before LoadLanguageTexts has run (a test, a tool). Only what deals with the texts as a whole (the "Language" packet, the console's language
// editor, export and import) walks LangVarList or looks a key up in it.
//
// LangVarList holds 1089 entries once loaded: for each of the 53 sections in order, a header entry
// (empty key, empty default, the section's title as Desc, its description as Help, never sent)
// followed by the section's texts. It is built once on the service thread before any listener
// opens and is read-only afterwards, so it has no lock; its texts guard themselves.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/LangVar.h"

constexpr int kLangTextCount = 1036;
constexpr int kLangSentCount = 531;
constexpr int kLangSectionCount = 53;
constexpr int kLangListCount = kLangTextCount + kLangSectionCount;

// One section of the text table: its title, its description and its texts in list order.
struct TLangSection {
  const char* Title;
  const char* Description;
  std::span<TLangVar> Texts;
};

// The 53 sections in list order, with every text (settings/LangVarTable.cpp).
extern const std::span<const TLangSection> LangSections;

class TLangVarList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TLangVar& Item(int i) const { return *FItems.at(static_cast<size_t>(i)); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // Index of the first entry whose key equals key without regard to case, -1 when none. The empty
  // key finds the first header entry.
  int IndexOf(std::string_view key) const;
  // The entry of IndexOf, or nullptr.
  TLangVar* Find(std::string_view key) const;
  // The text of a key for editing: nullptr for the empty key, for a header entry and for an unknown
  // key, so that an edit by key can never reach a header entry.
  TLangVar* FindText(std::string_view key) const;

  // Appends a text the list does not own (one of the LangVars objects).
  void Add(TLangVar& v) { FItems.push_back(&v); }
  // Appends an entry the list owns (a section header).
  void AddOwned(std::unique_ptr<TLangVar> v);
  void Clear();

 private:
  std::vector<TLangVar*> FItems;
  std::vector<std::unique_ptr<TLangVar>> FOwned;
};

extern TLangVarList LangVarList;

// Sets every text of the table back to its built-in default (slot 0) with slots 1 to 5 empty.
void CreateLangVars();
// Appends v to LangVarList; a text with a key then takes its translations from the language store.
void AddLangVar(TLangVar& v);
// Fills LangVarList section by section: header entry, then the section's texts.
void BuildLangVarList();
// Start-up: opens the language store, sets every text to its default, builds the list and reads the
// translations. Returns the store's error text (empty on success); the list is complete in every
// case, with the defaults only when the store could not be read. An exception of the store passes
// to the caller before any text is touched.
std::string LoadLanguageTexts();
// The unit's finalisation, also used by tests: empties the list, closes the store and puts every
// text back to its built-in default.
void FreeLanguageTexts();
