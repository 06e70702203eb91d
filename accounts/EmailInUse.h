#pragma once
// Whether another player's account holds this e-mail address (new accounts and account changes
// refuse an address in use when the settings ask for unique ones).
#include <string>

// True when an account with a non-empty address equal to Email (without regard to case) belongs to
// a player other than Player (compared without regard to case). Walks a copy of AccountList's keys.
bool EmailInUse(const std::string& Email, const std::string& Player);
