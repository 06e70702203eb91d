#pragma once
// The rake table of a cash game: one amount for each number of players dealt in, 2 to 10, kept as
// text like "0,0.25,0.50" (the last amount standing for every larger table).
#include <string>
#include <string_view>

#include "base/Money.h"
#include "base/RangeArray.h"

using TRakeArray = RangeArray<TMoney, 2, 10>;

// The amounts from 2 players up, each as MoneyText, joined by "," without blanks; repeats of the
// last amount at the end are written once, so nine equal amounts give one number.
std::string RakeArrayToText(const TRakeArray& Rake);
// Reads the text split at "," (each item trimmed); with fewer than nine items the last one (or "0"
// for an empty text) stands for the rest, items past the ninth are ignored. An item that does not
// read as money becomes -1.00, which the rake's validation refuses.
void TextToRakeArray(std::string_view Text, TRakeArray& Rake);
// All nine amounts are 0.
bool IsZeroRakeArray(const TRakeArray& Rake);
