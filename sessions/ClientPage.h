#pragma once
// The start page of the player site: a small HTML wrapper, built for each request, with the page
// layout, links to the client files (version and checksum in each, so browsers fetch them again
// after a change) and one script block that hands the site's settings, texts and the request's
// login values to the client as params.* and pset.*.
#include <string>

inline constexpr const char* kClientVersion = "7.33";

// Every request value is placed inside a script string through JsEscape, so no value can end the
// script block or the string. Empty request values are left out (tableType always comes with
// tableName). lang: the language index of the texts.
std::string BuildClientPage(const std::string& LoginName, const std::string& LoginPassword,
                            const std::string& SessionKey, bool secureClient, int lang, const std::string& GUIMode,
                            const std::string& TableDelimiter, const std::string& TablePassword,
                            const std::string& TableType, const std::string& TableName);
