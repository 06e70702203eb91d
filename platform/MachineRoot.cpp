#include "platform/MachineRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// The root without its guaranteed trailing slash.
std::string RootSetting() {
  if (const char* env = std::getenv("CARDHALL_ROOT"); env && *env) return std::string(env);
  if (geteuid() == 0) return std::string("/");
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (passwd* pw = getpwuid(geteuid())) home = pw->pw_dir;
  }
  return std::string(home ? home : ".").append("/.cardhall/");
}

}  // namespace

std::string MachineRoot() {
  std::string root = RootSetting();
  if (root.empty() || root.back() != '/') root.push_back('/');
  return root;
}

std::string MachinePath(const std::string& relative) { return MachineRoot() + relative; }

bool IsSystemRoot() { return MachineRoot() == "/"; }

}  // namespace platform
