/*
 * Checks the process's capabilities, starts the restart command and waits for it to end; a failing
 * step returns its own text, and the empty string means the command exited with 0.
 */
#include "platform/RebootComputer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kCapSysBoot = 22;

// Whether the effective capability set holds CAP_SYS_BOOT (the "CapEff" line of the process status).
bool MayReboot() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    // The value is hexadecimal: 0000000000400000 has only bit 22 set, so the shift leaves 1 and
    // the answer is true.
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caps >> kCapSysBoot) & 1ULL;
  }
  return false;
}

}  // namespace

std::string RebootComputer() {
  if (!MayReboot()) return "The server may not restart the computer";
  const char* custom = std::getenv("CARDHALL_REBOOT_COMMAND");
  std::vector<std::string> args;
  // The whole value is taken as one program name; it is not split into arguments.
  if (custom && *custom) args = {custom};
  else args = {"systemctl", "reboot"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) return "Could not start " + args[0] + ": " + std::strerror(error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return "Could not wait for " + args[0] + ": " + std::strerror(errno);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "The restart was refused by " + args[0];
  return std::string();
}
