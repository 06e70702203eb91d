#pragma once
// Money texts in the operator's currency masks (the settings FormatPrimary and FormatSecondary,
// in which "%1%" stands for the number).
#include <string>
#include <string_view>

#include "base/Money.h"

// Puts an already formatted number into the primary or secondary mask, replacing its first
// "%1%"; a mask without "%1%" (or no settings loaded) counts as "%1%".
std::string ApplyCurrencyFormat(std::string_view text, bool primary);
// MoneyText(amount) put into the mask by replacing its first "%1%"; a mask without "%1%" comes
// back unchanged, without the number.
std::string CurrencyText(bool primary, TMoney amount);
