/*
 * Puts numbers into the mask that the settings hold at the time of each call: the mask "$%1%" and
 * the text "5" give "$5".
 */
#include "settings/CurrencyText.h"

#include "base/TextHelpers.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

std::string Mask(bool primary) {
  return (primary ? SysVars::FormatPrimary : SysVars::FormatSecondary)->sValue();
}

}  // namespace

std::string ApplyCurrencyFormat(std::string_view text, bool primary) {
  std::string mask = Mask(primary);
  // Without this test a mask lacking "%1%" would come back alone and the number would be lost.
  if (mask.find("%1%") == std::string::npos) return std::string(text);
  return ReplaceFirst(mask, "%1%", text);
}

std::string CurrencyText(bool primary, TMoney amount) { return ReplaceFirst(Mask(primary), "%1%", MoneyText(amount)); }
