#pragma once
// The one UTF-8 validity check of both the platform layers and the server (base's text routines
// call it too), so that the HTTP reader and the rest of the server agree on what is well-formed.
#include <string_view>

namespace platform {

// Whether text is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace platform
