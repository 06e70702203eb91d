#include "platform/MachineRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string MachineRoot() {
  std::string root;
  if (const char* env = std::getenv("CARDHALL_ROOT"); env && *env) {
    root = env;
  } else if (geteuid() == 0) {
    root = "/";
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      if (passwd* pw = getpwuid(geteuid())) home = pw->pw_dir;
    }
    root = std::string(home ? home : ".") + "/.cardhall/";
  }
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

std::string MachinePath(const std::string& relative) { return MachineRoot() + relative; }

bool IsSystemRoot() { return MachineRoot() == "/"; }

}  // namespace platform
