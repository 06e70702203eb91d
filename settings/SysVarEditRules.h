#pragma once
// The rules that every change of a setting goes through, whoever makes it (the console, the API,
// the game server's start): who may change which setting and when, the check of a proposed value
// with its message, the preparation of a value before the check, and the value the console shows.
//
// Every check answers with a text, empty when the value is acceptable; nothing here throws. The
// checks read the other settings' current values (each through its own lock), so two changes that
// depend on each other are accepted in one order and refused in the other.
#include <string>

#include "base/Money.h"

class TSysVar;

// False for the 15 settings the service manager owns (they come from the registry at every start),
// true for every other setting and for headers.
bool SysVarSMEdit(const TSysVar* setting);
// False for the settings that cannot change while the game server runs.
bool SysVarLiveEdit(const TSysVar* setting);
// False for LogAPI and LogAPIExempt: the API cannot switch off its own logging.
bool SysVarAPIEdit(const TSysVar* setting);
// A stored change of this setting must reach the directory listing: only while the game server
// runs, always for DirListing itself, otherwise only while DirListing is Yes and for the settings
// the listing shows.
bool SysVarListingChange(const TSysVar* setting);

// The check of a proposed value for the setting; "" when acceptable. A proposed Yes/No is read the
// way the setting will read it (any letter case).
std::string ValidateSysVar(const TSysVar* setting, const std::string& value);
// Every listed setting with its current value, in list order; the first error text, or "".
std::string ValidateAllSysVars();

// "Value for " + label + " must be from " + min + " to " + max unless value is a decimal integer
// within min..max (a number beyond the 64-bit range is out of range, never wrapped).
std::string CheckIntRange(const std::string& label, const std::string& value, int min, int max);
// The same for money ("." decimals, rounded to cents), the bounds written as MoneyText.
std::string CheckMoneyRange(const std::string& label, const std::string& value, TMoney min, TMoney max);
// A port: within 0..65535 and different, as a number, from the other listener ports: HTTPPort and
// WSPort from each other, a TLS port from the three others (the TLS ports only while SSL is Yes; a
// TLS port itself is not checked while SSL is No).
std::string CheckPortClash(const std::string& label, const std::string& value);
// The public address: no localhost and no private network address; empty (or "Error") only when
// no listing is wanted.
std::string CheckInternetIP(const std::string& address, bool listingWanted);

// What the console shows for the setting: passwords masked, long texts as "Chars: " + count,
// LocalIP "All" with the machine's addresses, everything else as stored.
std::string SysVarDisplayValue(const TSysVar* setting);

// SiteNewsDate := the local time now, "YYYY-MM-DD HH:MM".
void StampSiteNewsDate();

// Prepares a value typed into the console (console true) or sent to the API before it is checked:
// ChatFilter is normalised; a SiteDescription from the console is cut to 500 characters; the
// InternetURL "*Lookup*" is replaced by the public address the directory service reports. Returns ""
// or, when the lookup fails, its reason (the value is then not to be stored).
std::string PrepareSysVarValue(const TSysVar* setting, std::string& value, bool console);

// After a stored change: when SysVarListingChange says so, asks the service to post the directory
// listing (DirListing Yes) or to withdraw it (No), through the hook the service installs.
using ListingRefreshHook = void (*)(bool online);
void SetListingRefreshHook(ListingRefreshHook hook);
void SysVarListingNotify(const TSysVar* setting);
