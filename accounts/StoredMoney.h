#pragma once
// Money as Accounts.db stores it: MoneyText for every amount in whole cents ("12.50", "12",
// "-3"), and the exact amount, up to four decimals, for one with a fraction of a cent ("0.0165"),
// so that no stored balance is ever rounded by a save and a load.
#include <string>
#include <string_view>

#include "base/Money.h"

std::string StoredMoneyText(TMoney amount);
// The same text written over out, in its buffer (a row refilled at every balance change).
void AssignStoredMoneyText(std::string& out, TMoney amount);
// Reads what StoredMoneyText writes and every plain decimal text: optional blanks and sign, digits,
// an optional "." and digits; beyond four decimals the amount is rounded to the nearest 1/10000
// with ties to even. False (and out untouched) for anything else, the empty text included, or an
// amount beyond the 64-bit range.
bool StoredTextToMoney(std::string_view text, TMoney& out);
