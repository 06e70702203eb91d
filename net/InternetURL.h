#pragma once
// The site's public address: the coded form the client page carries and the lookup that stores it.
#include <string>

// Recomputes GlobalVar's URLDec, URLCRC, URLSalt and URLEnc from the settings InternetURL, SSL,
// HTTPPort, HTTPSPort, AppendPort and SitePassword.
void BuildInternetURL();

// The game server's start (AutoLookup) and the console's "*Lookup*": looks the address up and,
// only on success, stores it as the setting InternetURL. A failure is logged as an error and
// returned; the previous InternetURL stays. Returns "" on success.
std::string LookupAndStoreInternetURL();
