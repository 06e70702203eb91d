#include "platform/MachineRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// The root without its guaranteed trailing slash.
std::string RootSetting() {
  if (const char* env = std::getenv("CARDHALL_ROOT"); env && *env) {
    // A relative root is taken from the working folder of the one who set it, once made absolute
    // here, so every path under it stays right whatever folder the program runs in later.
    if (env[0] == '/') return std::string(env);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return std::string(env);
    std::string folder = cwd;
    if (folder.back() != '/') folder.push_back('/');
    return folder + env;
  }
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
