#pragma once
// The names of the games and the tests run on them.
//
// A game is named everywhere (settings, databases, packets, the API) by one English text: the
// betting structure followed by the game, "Pot Limit Omaha-5 Hi-Lo". The 44 names have a fixed
// order whose index the code switches on; indexes 0 to 41 are the single games a mixed rotation
// may hold, 42 and 43 the two mixed forms. Each name has a language text, "Game" + the name without
// blanks, apostrophes and hyphens ("6+Hold'em" becoming "Holdem6"), which is what players see.
#include <string>
#include <string_view>

constexpr int kGameTypeCount = 44;
constexpr int kSingleGameCount = 42;  // indexes 0 .. 41
constexpr int kGameMixed = 42;
constexpr int kGameMixedChoice = 43;

// The name of index 0 .. 43 in its table spelling; empty for any other index.
std::string_view GameTypeName(int index);
// The key of the language text of index 0 .. 43; empty for any other index.
std::string_view GameTypeKey(int index);

// The index of the name, compared without regard to case (nothing trimmed); -1 when unknown.
int GameTypeIndex(std::string_view Name);
// The language text of the name in language slot Language; "?" for an unknown name.
std::string GameTypeText(std::string_view Name, int Language);

// A comma-separated rotation in its stored form: each item trimmed; items equal (any case) to a
// single game's name kept in the table's spelling, in order and with repeats; unknown items and the
// two mixed forms dropped; joined with ", ".
std::string NormalizeGameList(std::string_view List);

// Tests on one game's name: the name in lower case contains the fragment.
bool HasFlopGame(std::string_view Game);           // "hold", "omaha" or "courchevel"
bool HasCourchevelGame(std::string_view Game);     // "courchevel"
bool HasOmaha5Game(std::string_view Game);         // "omaha-5"
bool HasOmaha6Game(std::string_view Game);         // "omaha-6"
bool HasSixPlusHoldemGame(std::string_view Game);  // "6+hold"
bool HasSixPlusGame(std::string_view Game);        // "6+"
bool HasStudGame(std::string_view Game);           // "stud" or "razz"

// Tests on a comma-separated list of games: some item, read without its blanks and in lower case,
// begins with the fragment.
bool HasLimitGame(std::string_view List);         // "limit"
bool HasCapLimitGame(std::string_view List);      // "caplimit"
bool HasPotOrNoLimitGame(std::string_view List);  // "potlimit" or "nolimit"
bool HasBigBetGame(std::string_view List);        // "potlimit", "nolimit" or "caplimit"
// Every item (trimmed, lower case, inner blanks kept) begins with "limit". A list that is empty
// (or only blanks) is true; an empty item makes it false.
bool AllLimitGames(std::string_view List);
