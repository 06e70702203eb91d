#include "platform/MachineRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// The root without CARDHALL_ROOT, without its guaranteed trailing slash.
std::string RootByDefault() {
  if (geteuid() == 0) return std::string("/");
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (passwd* pw = getpwuid(geteuid())) home = pw->pw_dir;
  }
  return std::string(home ? home : ".").append("/.cardhall/");
}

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
  return RootByDefault();
}

std::string WithTrailingSlash(std::string root) {
  if (root.empty() || root.back() != '/') root.push_back('/');
  return root;
}

}  // namespace

std::string MachineRoot() { return WithTrailingSlash(RootSetting()); }

std::string DefaultMachineRoot() { return WithTrailingSlash(RootByDefault()); }

std::string MachinePath(const std::string& relative) { return MachineRoot() + relative; }

bool IsSystemRoot() { return MachineRoot() == "/"; }

}  // namespace platform
