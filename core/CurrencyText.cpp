/*
 * Puts text or a money amount into the primary or secondary currency mask, read from the settings
 * on each call.
 */
#include "core/CurrencyText.h"

#include "core/TextHelpers.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

std::string Mask(bool primary) {
  TSysVar* v = primary ? SysVars::FormatPrimary : SysVars::FormatSecondary;
  return v ? v->sValue() : std::string("%1%");
}

}  // namespace

std::string ApplyCurrencyFormat(std::string_view text, bool primary) {
  std::string mask = Mask(primary);
  // A mask without the placeholder would drop the text, so it is returned bare.
  if (mask.find("%1%") == std::string::npos) return std::string(text);
  return ReplaceFirst(mask, "%1%", text);
}

std::string CurrencyText(bool primary, TMoney amount) { return ReplaceFirst(Mask(primary), "%1%", MoneyText(amount)); }
