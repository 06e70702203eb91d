#pragma once
// The account's login and chat suspensions ("Suspend" and "Chat"): "0000-00-00 00:00" (or empty) none,
// "9999-99-99 99:99" indefinite, otherwise the local date-time "YYYY-MM-DD HH:MM" it ends. A text
// of any other form cannot say when the suspension ends, so it counts as indefinite (one error
// line for each account and text, never an exception): a damaged value must not lift a ban.
#include <cstdint>
#include <string>

#include "base/Clock.h"

struct TSuspension {
  bool Suspended = false;
  bool Indefinite = false;
  // With a suspension that ends: its end in UTC "YYYY-MM-DD HH:MM" and the whole minutes left as
  // days, hours and minutes (1 minute when less than one is left).
  std::string UntilUTC;
  int64_t Days = 0, Hours = 0, Minutes = 0;
};

// What = "Suspend" or "Chat", Player the account: they name an unreadable value in the error log.
TSuspension ReadSuspension(const std::string& Text, const std::string& What, const std::string& Player,
                           TDateTime now = Now());
