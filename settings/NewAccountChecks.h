#pragma once
// The checks on a new player's name, password hash and e-mail address, shared by the player
// client's new-account path and the account property checks.
#include <string>
#include <string_view>

// Stops at the first failing check and puts its language text (slot Language) in Error:
// - with CheckName: a name of PlayerNameMin to 12 characters (code points), made of letters and
//   digits of any script with AllowUnicodeNames "Yes" (else ASCII letters and digits), "-" and
//   "_", that is not a reserved name (IsReservedPlayerName);
// - a non-empty password hash;
// - an e-mail address of at most 254 characters that IsEmailAddress accepts.
// True with Error empty when every check passes.
bool ValidateNewAccount(const std::string& Player, const std::string& PWHash, const std::string& Email,
                        std::string& Error, int Language, bool CheckName);

// The name's characters pass: letters (every L category) and decimal digits of any script, "-"
// and "_" with allowUnicode; ASCII letters, digits, "-" and "_" otherwise. Malformed UTF-8 fails.
bool PlayerNameCharsOk(std::string_view name, bool allowUnicode);

// The name equals, without regard to case, the text "ReservedAdmin", "ReservedDealer" or
// "ReservedSystem" of a language slot in use: the slot's own text, and also the text players of
// that slot are shown (the built-in one where the slot has no translation), so that the dealer's
// and the system's names stay reserved in an untranslated language.
bool IsReservedPlayerName(std::string_view name);

// The whole text matches ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$; a line break at the
// end never matches, nor does malformed UTF-8.
bool IsEmailAddress(std::string_view email);
