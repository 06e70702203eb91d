/*
 * Answers which of the five language switches in the settings are on, and fills the per-language
 * text slots from a TLangVar. Slots 1 to 5 stand for the switches, slot 0 for the case that none
 * is on. Each query reads the settings anew, so a changed switch shows at the next call.
 */
#include "core/LanguageSlots.h"

#include "settings/LangVar.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// A setting that does not exist (settings not created, as in unit tests of other parts) reads "No".
bool Enabled(TSysVar* v) { return v != nullptr && v->bValue(); }

TSysVar* LanguageSetting(int slot) {
  switch (slot) {
    case 1: return SysVars::Language1;
    case 2: return SysVars::Language2;
    case 3: return SysVars::Language3;
    case 4: return SysVars::Language4;
    case 5: return SysVars::Language5;
    default: return nullptr;
  }
}

}  // namespace

int EnabledLanguageCount() {
  int n = 0;
  for (int slot = 1; slot <= 5; ++slot)
    if (Enabled(LanguageSetting(slot))) ++n;
  return n;
}

bool LanguageEnabled(int slot) {
  // Slot 0 is enabled just when slots 1 to 5 are all off, so some slot is enabled in every
  // configuration.
  if (slot == 0) return EnabledLanguageCount() == 0;
  if (slot < 1 || slot > 5) return false;
  return Enabled(LanguageSetting(slot));
}

int DefaultLanguage() { return Enabled(SysVars::Language1) ? 1 : 0; }

void FillLanguageSlots(TLangSlots& slots, const std::string& text) { slots.fill(text); }

void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar) {
  // A null LangVar empties the slots rather than leaving their former texts.
  for (int i = 0; i < kLanguageSlotCount; ++i) slots[static_cast<size_t>(i)] = LangVar ? LangVar->Value(i, false) : std::string();
}

void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar, std::initializer_list<std::string_view> values) {
  for (int i = 0; i < kLanguageSlotCount; ++i)
    slots[static_cast<size_t>(i)] = LangVar ? LangVar->Fill(i, values) : std::string();
}
