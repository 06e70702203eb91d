#pragma once
// Restarting the machine the server runs on. The restart is asked of the system's service manager
// ("systemctl reboot", or the command named by CARDHALL_REBOOT_COMMAND, which tests set), so the
// other programs are stopped in order. Only a process that holds the right to restart the machine
// (CAP_SYS_BOOT in its effective set) asks.
#include <string>

// "" when the restart was requested (the command ran and succeeded), else why not.
std::string RebootComputer();
