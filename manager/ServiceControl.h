#pragma once
// The manager's view of the service "Drovix7" through the platform's service layer: its state as
// the manager names it, and the actions of the service buttons.
#include <string>

namespace hallkeeper {

enum TServiceState { ssUnknown, ssNotRegistered, ssNotRunning, ssStarting, ssRunning, ssStopping };

extern const char* const kServiceName;         // "Drovix7"
extern const char* const kServiceDescription;  // "Poker server software from Quellby"
extern const char* const kPipeName;            // "Drovix7Pipe"

// "in an unknown state", "not registered", "not running", "starting", "running", "stopping".
const char* ServiceStatusText(TServiceState state);

// Whether this user may change the machine root: root on the real machine; the owner of a
// per-user or test root.
bool IsUserAnAdmin();

// The state; ssUnknown without administrator rights.
TServiceState QueryServiceState();
// Why the service's last start failed, as it reported it (empty when it did not).
std::string ServiceStartFailure();
// The live service process's id, 0 when none.
int GetServiceProcessId();

// The server program beside the manager ("cardhall" in the manager's own folder).
std::string DefaultServerPath();

// Runs the server program with "/INSTALL /SILENT" or "/UNINSTALL /SILENT" and waits for it; false
// with its output in `error` when it failed.
bool RunServerSwitch(const std::string& serverPath, bool install, std::string& error);
// The service's description value (a field of its service file).
bool WriteServiceDescription(std::string& error);
// Starts the service with the one argument "ManualStart".
bool StartServiceManual(std::string& error);
// Asks the service to stop (SIGTERM) without waiting.
bool RequestServiceStop(std::string& error);
// Ends the service process at once; the service counts as stopped.
bool TerminateServiceProcess(std::string& error);

}  // namespace hallkeeper
