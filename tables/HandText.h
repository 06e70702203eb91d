#pragma once
// Hands in words, in any language slot (0 = the built-in texts, 1..5 the custom languages): the
// rank names, the hand descriptions of the hand helper, the showdown and the hand history, and
// the low-hand letters.
#include <string>
#include <string_view>

// Singular and plural rank names: 1 and 14 the ace, 2 the deuce ... 13 the king; "?" otherwise.
std::string RankName(int rank, int lang);
std::string RankNamePlural(int rank, int lang);
// A high value in words ("a Full House, Kings full of Aces"); longForm adds the kickers of a pair
// or a high card. sixPlus reads the value under the 6+ Hold'em ranking. "?" below a high card.
std::string HandDescription(int value, bool longForm, bool sixPlus, int lang);
// The same added at the end of out (the showdown writes it straight into its lines).
void AppendHandDescription(std::string& out, int value, bool longForm, bool sixPlus, int lang);
// The category's short name ("a Flush"); "?" below a high card.
std::string HandCategoryName(int value, int lang, bool sixPlus);
// The same without a copy (readable as long as the texts exist).
std::string_view HandCategoryView(int value, int lang, bool sixPlus);
// A low (or razz) value as letters from the highest down ("8642A"); "None" for no low.
std::string LowHandDescription(int low, int lang);
void AppendLowHandDescription(std::string& out, int low, int lang);
