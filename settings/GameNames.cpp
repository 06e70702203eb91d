/*
 * Answers questions about game names from one constant table and from plain text matching. Lookups
 * by index read a row directly, while lookups by name scan the table for the index first, and the
 * language text and the stored form of a rotation build on that scan. The yes/no tests never touch
 * the table: they search the given text for lower-case fragments, so they also accept names the
 * table does not hold. Nothing here changes shared state.
 */
#include "settings/GameNames.h"

#include <array>
#include <initializer_list>
#include <string>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"

namespace {

// One row of the table, whose position is the game's index. Text holds the address of a LangVars
// pointer rather than the pointer's value, which lets the table be a compile-time constant even
// though the pointer may be set later.
struct GameName {
  const char* Name;
  const char* Key;
  TLangVar* const* Text;  // read at call time, never during static initialisation
};

// In index order.
constexpr std::array<GameName, kGameTypeCount> kGames = {{
    {"Limit Hold'em", "GameLimitHoldem", &LangVars::GameLimitHoldem},
    {"Pot Limit Hold'em", "GamePotLimitHoldem", &LangVars::GamePotLimitHoldem},
    {"No Limit Hold'em", "GameNoLimitHoldem", &LangVars::GameNoLimitHoldem},
    {"Cap Limit Hold'em", "GameCapLimitHoldem", &LangVars::GameCapLimitHoldem},
    {"Pot Limit 6+Hold'em", "GamePotLimitHoldem6", &LangVars::GamePotLimitHoldem6},
    {"No Limit 6+Hold'em", "GameNoLimitHoldem6", &LangVars::GameNoLimitHoldem6},
    {"Cap Limit 6+Hold'em", "GameCapLimitHoldem6", &LangVars::GameCapLimitHoldem6},
    {"Limit Omaha", "GameLimitOmaha", &LangVars::GameLimitOmaha},
    {"Pot Limit Omaha", "GamePotLimitOmaha", &LangVars::GamePotLimitOmaha},
    {"No Limit Omaha", "GameNoLimitOmaha", &LangVars::GameNoLimitOmaha},
    {"Cap Limit Omaha", "GameCapLimitOmaha", &LangVars::GameCapLimitOmaha},
    {"Limit Omaha Hi-Lo", "GameLimitOmahaHiLo", &LangVars::GameLimitOmahaHiLo},
    {"Pot Limit Omaha Hi-Lo", "GamePotLimitOmahaHiLo", &LangVars::GamePotLimitOmahaHiLo},
    {"No Limit Omaha Hi-Lo", "GameNoLimitOmahaHiLo", &LangVars::GameNoLimitOmahaHiLo},
    {"Cap Limit Omaha Hi-Lo", "GameCapLimitOmahaHiLo", &LangVars::GameCapLimitOmahaHiLo},
    {"Limit Omaha-5", "GameLimitOmaha5", &LangVars::GameLimitOmaha5},
    {"Pot Limit Omaha-5", "GamePotLimitOmaha5", &LangVars::GamePotLimitOmaha5},
    {"No Limit Omaha-5", "GameNoLimitOmaha5", &LangVars::GameNoLimitOmaha5},
    {"Cap Limit Omaha-5", "GameCapLimitOmaha5", &LangVars::GameCapLimitOmaha5},
    {"Limit Omaha-5 Hi-Lo", "GameLimitOmaha5HiLo", &LangVars::GameLimitOmaha5HiLo},
    {"Pot Limit Omaha-5 Hi-Lo", "GamePotLimitOmaha5HiLo", &LangVars::GamePotLimitOmaha5HiLo},
    {"No Limit Omaha-5 Hi-Lo", "GameNoLimitOmaha5HiLo", &LangVars::GameNoLimitOmaha5HiLo},
    {"Cap Limit Omaha-5 Hi-Lo", "GameCapLimitOmaha5HiLo", &LangVars::GameCapLimitOmaha5HiLo},
    {"Limit Omaha-6", "GameLimitOmaha6", &LangVars::GameLimitOmaha6},
    {"Pot Limit Omaha-6", "GamePotLimitOmaha6", &LangVars::GamePotLimitOmaha6},
    {"No Limit Omaha-6", "GameNoLimitOmaha6", &LangVars::GameNoLimitOmaha6},
    {"Cap Limit Omaha-6", "GameCapLimitOmaha6", &LangVars::GameCapLimitOmaha6},
    {"Limit Omaha-6 Hi-Lo", "GameLimitOmaha6HiLo", &LangVars::GameLimitOmaha6HiLo},
    {"Pot Limit Omaha-6 Hi-Lo", "GamePotLimitOmaha6HiLo", &LangVars::GamePotLimitOmaha6HiLo},
    {"No Limit Omaha-6 Hi-Lo", "GameNoLimitOmaha6HiLo", &LangVars::GameNoLimitOmaha6HiLo},
    {"Cap Limit Omaha-6 Hi-Lo", "GameCapLimitOmaha6HiLo", &LangVars::GameCapLimitOmaha6HiLo},
    {"Limit Courchevel", "GameLimitCourchevel", &LangVars::GameLimitCourchevel},
    {"Pot Limit Courchevel", "GamePotLimitCourchevel", &LangVars::GamePotLimitCourchevel},
    {"No Limit Courchevel", "GameNoLimitCourchevel", &LangVars::GameNoLimitCourchevel},
    {"Cap Limit Courchevel", "GameCapLimitCourchevel", &LangVars::GameCapLimitCourchevel},
    {"Limit Courchevel Hi-Lo", "GameLimitCourchevelHiLo", &LangVars::GameLimitCourchevelHiLo},
    {"Pot Limit Courchevel Hi-Lo", "GamePotLimitCourchevelHiLo", &LangVars::GamePotLimitCourchevelHiLo},
    {"No Limit Courchevel Hi-Lo", "GameNoLimitCourchevelHiLo", &LangVars::GameNoLimitCourchevelHiLo},
    {"Cap Limit Courchevel Hi-Lo", "GameCapLimitCourchevelHiLo", &LangVars::GameCapLimitCourchevelHiLo},
    {"Limit Razz", "GameLimitRazz", &LangVars::GameLimitRazz},
    {"Limit Stud", "GameLimitStud", &LangVars::GameLimitStud},
    {"Limit Stud Hi-Lo", "GameLimitStudHiLo", &LangVars::GameLimitStudHiLo},
    {"Mixed", "GameMixed", &LangVars::GameMixed},
    {"Mixed Choice", "GameMixedChoice", &LangVars::GameMixedChoice},
}};

// True as soon as one fragment occurs anywhere in the text. Only the text is put in lower case, so
// a fragment with a capital letter would never match. Blanks stay in the text, and an empty text
// matches none of the fragments used below.
bool Contains(std::string_view text, std::initializer_list<std::string_view> fragments) {
  const std::string lower = LowerCase(text);
  for (std::string_view f : fragments)
    if (lower.find(f) != std::string::npos) return true;
  return false;
}

// The list without its blanks, in lower case, with a "," in front: ",fragment" then only matches
// at the start of an item.
bool AnyItemStarts(std::string_view list, std::initializer_list<std::string_view> fragments) {
  // "Pot Limit Omaha, Limit Razz" becomes ",potlimitomaha,limitrazz". Searching for ",limit" then
  // finds the second item but not the "limit" inside "potlimit", which a plain search would take
  // for a limit game.
  std::string squeezed = ",";
  for (char c : list)
    if (c != ' ') squeezed += c;
  const std::string lower = LowerCase(squeezed);
  for (std::string_view f : fragments)
    if (lower.find("," + std::string(f)) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string_view GameTypeName(int index) {
  // The range is tested before the cast below, which would turn -1 into a huge array position.
  if (index < 0 || index >= kGameTypeCount) return {};
  return kGames[static_cast<size_t>(index)].Name;
}

std::string_view GameTypeKey(int index) {
  if (index < 0 || index >= kGameTypeCount) return {};
  return kGames[static_cast<size_t>(index)].Key;
}

int GameTypeIndex(std::string_view Name) {
  // Scans in index order and stops at the first match, so the result can be used as a position in
  // kGames without another check once it is known not to be -1.
  for (int i = 0; i < kGameTypeCount; ++i)
    if (SameText(kGames[static_cast<size_t>(i)].Name, Name)) return i;
  return -1;
}

std::string GameTypeText(std::string_view Name, int Language) {
  const int i = GameTypeIndex(Name);
  if (i < 0) return "?";
  // The inner dereference reads the LangVars pointer at this moment, so that text must exist
  // before its game is asked for.
  return (*kGames[static_cast<size_t>(i)].Text)->Value(Language);
}

std::string NormalizeGameList(std::string_view List) {
  std::string out;
  for (const std::string& item : SplitText(List, ",")) {
    const int i = GameTypeIndex(TrimView(item));
    // One test drops both kinds of unwanted item: unknown names come as -1, the mixed forms as 42
    // and 43. For example "razz, limit razz ,Mixed,LIMIT STUD" gives "Limit Razz, Limit Stud", as
    // "razz" alone is no full name.
    if (i < 0 || i >= kSingleGameCount) continue;
    // The separator depends on what was kept, not on the item's position, so a dropped first item
    // leaves no leading comma.
    if (!out.empty()) out += ", ";
    out += kGames[static_cast<size_t>(i)].Name;
  }
  return out;
}

// "hold" covers the 6+ names as well as plain Hold'em. The names "Mixed" and "Mixed Choice"
// contain none of the fragments, so a mixed game has to be tested through its rotation.
bool HasFlopGame(std::string_view Game) { return Contains(Game, {"hold", "omaha", "courchevel"}); }
bool HasCourchevelGame(std::string_view Game) { return Contains(Game, {"courchevel"}); }
// The Hi-Lo names match too, since "omaha-5" is only a part of them.
bool HasOmaha5Game(std::string_view Game) { return Contains(Game, {"omaha-5"}); }
bool HasOmaha6Game(std::string_view Game) { return Contains(Game, {"omaha-6"}); }
bool HasSixPlusHoldemGame(std::string_view Game) { return Contains(Game, {"6+hold"}); }
bool HasSixPlusGame(std::string_view Game) { return Contains(Game, {"6+"}); }
// Razz needs its own fragment because "Limit Razz" does not contain "stud".
bool HasStudGame(std::string_view Game) { return Contains(Game, {"stud", "razz"}); }

bool HasLimitGame(std::string_view List) { return AnyItemStarts(List, {"limit"}); }
bool HasCapLimitGame(std::string_view List) { return AnyItemStarts(List, {"caplimit"}); }
bool HasPotOrNoLimitGame(std::string_view List) { return AnyItemStarts(List, {"potlimit", "nolimit"}); }
// True exactly when HasCapLimitGame or HasPotOrNoLimitGame is, so a new betting structure has to
// be added to the matching tests together.
bool HasBigBetGame(std::string_view List) { return AnyItemStarts(List, {"potlimit", "nolimit", "caplimit"}); }

bool AllLimitGames(std::string_view List) {
  // Answered first because an empty item fails the prefix test below.
  if (TrimView(List).empty()) return true;
  for (const std::string& item : SplitText(List, ","))
    if (!LowerCase(TrimView(item)).starts_with("limit")) return false;
  return true;
}
