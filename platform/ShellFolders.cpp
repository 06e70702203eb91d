#include "platform/ShellFolders.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/MachineRoot.h"

namespace platform {

std::string CommonDocumentsFolder() { return MachinePath("var/lib/"); }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string UserDesktopFolder() {
  const char* homeVar = std::getenv("HOME");
  const std::string home = homeVar ? homeVar : "";
  if (home.empty()) return std::string();
  const char* configVar = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configVar && *configVar ? configVar : home + "/.config";
  // Lines of the form XDG_DESKTOP_DIR="$HOME/Desktop" (or an absolute path), as xdg-user-dirs
  // writes them.
  std::ifstream dirs(config + "/user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) break;
    std::string path = line.substr(key.size(), end - key.size());
    if (path.rfind("$HOME", 0) == 0) path = home + path.substr(5);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "$HOME/" means the home itself: xdg-user-dirs' way of giving the desktop no folder of its own.
    if (!path.empty() && path[0] == '/') return path;
    break;
  }
  return home + "/Desktop";
}

}  // namespace platform
