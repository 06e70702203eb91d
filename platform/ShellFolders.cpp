#include "platform/ShellFolders.h"

#include <limits.h>
#include <unistd.h>

#include "platform/MachineRoot.h"

namespace platform {

std::string CommonDocumentsFolder() { return MachinePath("var/lib/"); }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace platform
