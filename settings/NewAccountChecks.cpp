// Decides whether a new player's name, password hash and e-mail address may be used, and picks the
// language text that says why not. ValidateNewAccount runs the checks in a fixed order and leaves
// at the first failure; the name goes through length, characters and reserved words, a group
// skipped without CheckName. Settings are read at each call, so a changed limit counts from the
// next call. The compiled e-mail pattern is the one thing kept between calls.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "settings/NewAccountChecks.h"

#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "base/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

constexpr size_t kMaxNameLength = 12;
constexpr size_t kMaxEmailLength = 254;

using Pattern = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;

// Compiled once; a compiled pattern may be matched from any thread.
const pcre2_code* EmailPattern() {
  // The first call runs this initialiser while other threads wait for it. If it throws, the static
  // stays unset and the next call tries again.
  static const Pattern pattern = [] {
    static constexpr char kText[] = "^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$";
    int error = 0;
    PCRE2_SIZE offset = 0;
    // DOLLAR_ENDONLY: "$" only at the very end, never before a final line break.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kText), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (!code) throw std::logic_error("e-mail pattern does not compile");
    return Pattern(code, pcre2_code_free);
  }();
  return pattern.get();
}

bool IsAsciiNameChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool PlayerNameCharsOk(std::string_view name, bool allowUnicode) {
  if (!IsValidUtf8(name)) return false;
  // Utf8Next moves pos past the character it reads, which is what ends the loop. An empty name
  // passes; its length is the concern of ValidateNewAccount.
  size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = Utf8Next(name, pos);
    const bool ok = allowUnicode ? (IsUnicodeLetterOrDigit(c) || c == '-' || c == '_') : IsAsciiNameChar(c);
    if (!ok) return false;
  }
  return true;
}

bool IsReservedPlayerName(std::string_view name) {
  const TLangVar* const reserved[] = {LangVars::ReservedAdmin, LangVars::ReservedDealer, LangVars::ReservedSystem};
  for (int slot = 0; slot < kLanguageSlotCount; ++slot) {
    if (!LanguageEnabled(slot)) continue;
    for (const TLangVar* text : reserved)
      for (bool exact : {true, false}) {
        const std::string value = text->Value(slot, exact);
        // Without the empty test, a missing text would make an empty name count as reserved.
        if (!value.empty() && SameText(value, name)) return true;
      }
  }
  return false;
}

bool IsEmailAddress(std::string_view email) {
  const pcre2_code* pattern = EmailPattern();
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(pattern, nullptr), pcre2_match_data_free);
  if (!match) return false;
  // Malformed UTF-8 is a negative result, not a crash.
  const int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(email.data()), email.size(), 0, 0, match.get(), nullptr);
  // A match returns 1 here because the pattern has no capture groups; no match and every error are
  // negative.
  return rc > 0;
}

bool ValidateNewAccount(const std::string& Player, const std::string& PWHash, const std::string& Email,
                        std::string& Error, int Language, bool CheckName) {
  Error.clear();
  if (CheckName) {
    const size_t length = Utf8Length(Player);
    const int min = SysVars::PlayerNameMin->iValue();
    // The cast keeps the comparison signed, so a negative minimum is not turned into a huge
    // unsigned number.
    if (static_cast<int64_t>(length) < min || length > kMaxNameLength) {
      // The text "12" repeats kMaxNameLength and has to change with it.
      Error = LangVars::AccountNameLengths->Fill(Language, {SysVars::PlayerNameMin->sValue(), "12"});
      return false;
    }
    if (!PlayerNameCharsOk(Player, SysVars::AllowUnicodeNames->bValue())) {
      Error = LangVars::AccountNameChar->Value(Language);
      return false;
    }
    if (IsReservedPlayerName(Player)) {
      Error = LangVars::AccountNameReserved->FillMarkup(Language, {Player});
      return false;
    }
  }
  if (PWHash.empty()) {
    Error = LangVars::AccountPWLength->Value(Language);
    return false;
  }
  // Tested before the pattern, so the match runs on at most 254 characters.
  if (Utf8Length(Email) > kMaxEmailLength) {
    Error = LangVars::AccountEmailLength->Value(Language);
    return false;
  }
  if (!IsEmailAddress(Email)) {
    Error = LangVars::AccountEmailBad->Value(Language);
    return false;
  }
  return true;
}
