#pragma once
// Which language slots are in use, and six-slot texts.
//
// Slot 0 is the built-in language, slots 1 to 5 the custom languages switched on by the settings
// Language1 to Language5. The game server refuses to start unless the enabled ones form a chain
// from 1, so the enabled slots are 1, 1-2, ... or 1-5. A table builds a dealer message once for
// every slot and each viewer gets the slot of his session.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

class TLangVar;

constexpr int kLanguageSlotCount = 6;
// One text per language slot 0 to 5.
using TLangSlots = std::array<std::string, kLanguageSlotCount>;
// A slot number from a record or a client: anything outside 0..5 reads as slot 0.
inline int ClampLang(int lang) { return lang < 0 || lang >= kLanguageSlotCount ? 0 : lang; }

// How many of the settings Language1 to Language5 are "Yes" (0 to 5).
int EnabledLanguageCount();
// Slot 0: true only when no custom language is enabled. Slots 1 to 5: the setting Language1 to
// Language5. Any other slot: false.
bool LanguageEnabled(int slot);
// 1 when Language1 is "Yes", otherwise 0.
int DefaultLanguage();

// The language texts "GameYes" or "GameNo" in language slot lang.
std::string LangYesNoText(bool value, int lang);

// Every slot receives text.
void FillLanguageSlots(TLangSlots& slots, const std::string& text);
// Slot i receives LangVar->Value(i, false): an untranslated text falls back to the built-in one.
void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar);
// The same with the placeholders of every slot filled in one pass (FillPlaceholders).
void LoadLanguageSlots(TLangSlots& slots, const TLangVar* LangVar, std::initializer_list<std::string_view> values);
