#pragma once
// Well-known folders and paths.
#include <string>

namespace platform {

// The all-users documents folder: <machine root>/var/lib/ (trailing "/").
std::string CommonDocumentsFolder();
// The full path of the running program.
std::string ExecutablePath();

}  // namespace platform
