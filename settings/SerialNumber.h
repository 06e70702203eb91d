#pragma once
// The site identifier (TGlobalVar.SerialNumber): drawn once from the random generator when the
// data folder has none, kept in the data folder's "SiteID.txt", and the same at every later start.
#include <string>

inline constexpr const char* kSiteIDFile = "SiteID.txt";

// Reads the identifier of the data folder (GlobalVar's DataFolder), making and storing a new one
// when the file is missing or holds no valid identifier, and sets GlobalVar's SerialNumber.
// Returns "" or the reason the identifier could not be stored (the new one then holds for this
// run only).
std::string LoadSerialNumber();

// Whether a text is an identifier of the form "XXXX-XXXX-XXXX-XXXX" (upper-case hexadecimal).
bool IsSerialNumberText(const std::string& text);
