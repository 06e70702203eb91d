#pragma once
// The machine root: the one folder under which everything Windows keeps machine-wide lives
// (registry, service database, pipe sockets, the all-users documents folder).
//   CARDHALL_ROOT when set (relative to the working folder when it is not absolute), else "/" when
//   running as root, else $HOME/.cardhall/.
#include <string>

namespace platform {

// The root with a trailing "/".
std::string MachineRoot();
// MachineRoot() + relative (relative has no leading "/").
std::string MachinePath(const std::string& relative);
// The root a program run without CARDHALL_ROOT would take ("/" or $HOME/.cardhall/).
std::string DefaultMachineRoot();
// True when the root is the real machine ("/"); a per-user or test root otherwise.
bool IsSystemRoot();

}  // namespace platform
