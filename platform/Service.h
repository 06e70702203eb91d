#pragma once
// Service control under the machine root.
//
// The service database holds one file per service, etc/cardhall/services/NAME.service, with the
// binary path, display name, description and start type. Starting runs "BINARY --service ARGS"
// as a detached process (new session, standard streams on /dev/null); the service keeps its state
// in run/cardhall/NAME.state (pid, state, and the message of a failed start) under a lock. Query
// reads that file and checks that the pid is alive and runs that binary; stop sends SIGTERM and
// waits; force-close sends SIGKILL and marks the service stopped.
#include <string>
#include <vector>

namespace platform {

enum class ServiceState { NotInstalled, Stopped, StartPending, Running, StopPending };

// "stopped", "start-pending", "running", "stop-pending" ("not-installed" for NotInstalled).
const char* ServiceStateText(ServiceState state);

struct ServiceConfig {
  std::string Name;         // "Drovix7"
  std::string DisplayName;  // "Drovix 7"
  std::string Description;
  std::string BinaryPath;   // absolute
  std::string StartType = "auto";
};

struct ServiceStatus {
  ServiceState State = ServiceState::NotInstalled;
  int Pid = 0;              // of a live service process, else 0
  std::string Message;      // why the last start failed, when it did
};

// Files of a service under the machine root.
std::string ServiceFilePath(const std::string& name);
std::string ServiceStatePath(const std::string& name);

// Each returns false with `error` set to a system-style reason on failure.
bool InstallService(const ServiceConfig& config, std::string& error);
bool UninstallService(const std::string& name, std::string& error);
bool ReadServiceConfig(const std::string& name, ServiceConfig& config, std::string& error);
bool SetServiceDescription(const std::string& name, const std::string& description, std::string& error);

// Starts the installed service detached with the given start arguments; returns once the
// process runs the binary (not once the service is up: query for that).
bool StartService(const std::string& name, const std::vector<std::string>& args, std::string& error);
ServiceStatus QueryService(const std::string& name);
// SIGTERM, then waits up to timeoutMs for the process to end.
bool StopService(const std::string& name, int timeoutMs, std::string& error);
// SIGTERM only: the caller watches the state (the service reports stop-pending, then stopped).
bool SignalServiceStop(const std::string& name, std::string& error);
// SIGKILL, and the state becomes stopped.
bool ForceCloseService(const std::string& name, std::string& error);

// The service process's own reports (its pid is this process's). A message is kept with
// Stopped to say why a start failed.
void ReportServiceState(const std::string& name, ServiceState state, const std::string& message = std::string());
// The live pid the state file names as running or pending, 0 when none (for a second instance's
// refusal to start). The pid must run the installed binary, or this program when no service file
// exists.
int RunningServicePid(const std::string& name);

}  // namespace platform
