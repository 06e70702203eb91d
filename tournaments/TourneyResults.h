#pragma once
// The results of the tournaments finished lately, by tournament number, as their results block
// reads (Name=Value lines, CR LF): the API reads one back without opening the day's file. The
// oldest results leave first once kMaxCachedResults are kept.
#include <cstddef>
#include <string>

inline constexpr size_t kMaxCachedResults = 100;

void AddTourneyResult(int Number, const std::string& Text);
// False when the number is not kept.
bool GetTourneyResult(int Number, std::string& Text);
