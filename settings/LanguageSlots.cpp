#include "settings/LanguageSlots.h"

#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Slots 1 to 5 only.
bool Enabled(int slot) {
  TSysVar* const settings[] = {SysVars::Language1, SysVars::Language2, SysVars::Language3, SysVars::Language4,
                               SysVars::Language5};
  return settings[slot - 1]->bValue();
}

}  // namespace

int EnabledLanguageCount() {
  int n = 0;
  for (int slot = 1; slot <= 5; ++slot)
    if (Enabled(slot)) ++n;
  return n;
}

bool LanguageEnabled(int slot) {
  if (slot == 0) return EnabledLanguageCount() == 0;
  if (slot < 1 || slot > 5) return false;
  return Enabled(slot);
}

int DefaultLanguage() { return Enabled(1) ? 1 : 0; }

std::string LangYesNoText(bool value, int lang) {
  return (value ? LangVars::GameYes : LangVars::GameNo)->Value(lang);
}

void FillLanguageSlots(TLangSlots& slots, const std::string& text) { slots.fill(text); }

void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar) {
  // Assigned from the texts in place, so slots that held a line keep their buffers.
  for (int i = 0; i < kLanguageSlotCount; ++i)
    slots[static_cast<size_t>(i)].assign(LangVar ? LangVar->View(i, false) : std::string_view());
}

void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar, std::initializer_list<std::string_view> values) {
  if (!LangVar) {
    for (std::string& slot : slots) slot.clear();
    return;
  }
  // Most rooms translate few texts: a slot without its own text takes slot 0's filled line.
  LangVar->FillInto(slots[0], 0, values);
  if (!LanguageSlotsInUse()) {
    for (int i = 1; i < kLanguageSlotCount; ++i) slots[static_cast<size_t>(i)] = slots[0];
    return;
  }
  for (int i = 1; i < kLanguageSlotCount; ++i) {
    std::string& slot = slots[static_cast<size_t>(i)];
    if (LangVar->SameAsSlot0(i)) slot = slots[0];
    else LangVar->FillInto(slot, i, values);
  }
}
