#pragma once
// Amounts written short in the table tests: U(5) is five units, M("0.25") a money text (a text
// that is not an amount reads -1, which no test expects).
#include <cstdint>

#include "base/Money.h"

inline TMoney U(int64_t units) { return TMoney::FromUnits(units); }
inline TMoney M(const char* text) { return TextToMoney(text, TMoney::FromUnits(-1)); }
