#pragma once
// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT"), always UTC.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The preferred form of a Unix time.
std::string HttpDateText(int64_t unixSeconds);
// Reads the preferred form and the two obsolete ones a server must accept
// ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"). False when it is none of them.
bool ParseHttpDate(std::string_view text, int64_t* unixSeconds);

}  // namespace platform
