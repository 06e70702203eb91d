#pragma once
// The manager's own JSON text routines: the writer of its export file and the reader of the pipe's
// messages and of an imported file. They are deliberately the manager's small forms, not the
// server's: no \u escapes are written, and the reader keeps a "\u" escape as the letter u and its
// four digits.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hallkeeper {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// A double quote, the text with \b \t \n \f \r \" \/ \\ escaped (other characters as they are),
// a double quote.
std::string JsonQuote(std::string_view text);

// The pairs of one flat JSON object in member order. String values are unescaped (and wrapped in
// double quotes again with keepQuotes); an array or nested object value is kept as its raw text up
// to the first closing bracket of its kind outside a string; numbers, true, false and null as their
// text. A text that ends early gives the pairs found so far.
NameValues ParseJsonObject(std::string_view text, bool keepQuotes);

// The value of the first pair of that name (exact case), empty when none.
std::string ValueOf(const NameValues& pairs, std::string_view name);

}  // namespace hallkeeper
