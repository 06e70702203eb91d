#pragma once
// The information panels and statistics boxes the tables and tournaments send: lines of a label,
// "|" and a value, aligned so that every value begins in one column.
#include <cstdint>
#include <string>
#include <vector>

// Each line's first "|" becomes two blanks plus as many as it lies left of the rightmost one, so
// the values line up (positions counted in characters, a UTF-8 sequence being one). Lines without
// "|" (headings, blank lines) stay as they are.
std::vector<std::string> AlignInfoLines(const std::vector<std::string>& lines);

// Percentage of part in whole to one decimal, halves to even ("33.3", "0.0"; 0 of 0 is "0.0").
std::string PercentText(int64_t part, int64_t whole);

// The lines as a JSON array of strings.
std::string InfoLinesJson(const std::vector<std::string>& lines);
