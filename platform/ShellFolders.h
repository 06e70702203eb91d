#pragma once
// Well-known folders and paths.
#include <string>

namespace platform {

// The all-users documents folder: <machine root>/var/lib/ (trailing "/").
std::string CommonDocumentsFolder();
// The full path of the running program.
std::string ExecutablePath();
// The user's desktop folder (no trailing "/"): XDG_DESKTOP_DIR of the user's folders file
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), else ~/Desktop; empty without
// a home. The folder may not exist.
std::string UserDesktopFolder();

}  // namespace platform
