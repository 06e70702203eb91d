/*
 * Ties the manager's service actions to the platform layer, with one fixed service name in each
 * call. State queries map the platform's states to the manager's own, while installing and
 * removing run the server program itself with a switch. Nothing is cached, so each question asks
 * the platform again.
 */
#include "manager/ServiceControl.h"

#include <unistd.h>

#include "manager/RunProgram.h"
#include "platform/MachineRoot.h"
#include "platform/Service.h"
#include "platform/ShellFolders.h"

namespace hallkeeper {

const char* const kServiceName = "Drovix7";
const char* const kServiceDescription = "Poker server software from Quellby";
const char* const kPipeName = "Drovix7Pipe";
// Unlike the three names above, which the header declares extern, this one stays local to this
// unit.
const char* const kManualStart = "ManualStart";

const char* ServiceStatusText(TServiceState state) {
  switch (state) {
    case ssUnknown: return "in an unknown state";
    case ssNotRegistered: return "not registered";
    case ssNotRunning: return "not running";
    case ssStarting: return "starting";
    case ssRunning: return "running";
    case ssStopping: return "stopping";
  }
  // Reached for a number outside the enumeration, so the result is never null.
  return "in an unknown state";
}

// The user id matters only on the real system root; with any other root the first test already
// gives true.
bool IsUserAnAdmin() { return !platform::IsSystemRoot() || ::geteuid() == 0; }

TServiceState QueryServiceState() {
  // Without rights the service is not asked at all, so unknown here need not mean trouble with the
  // service.
  if (!IsUserAnAdmin()) return ssUnknown;
  switch (platform::QueryService(kServiceName).State) {
    case platform::ServiceState::NotInstalled: return ssNotRegistered;
    case platform::ServiceState::Stopped: return ssNotRunning;
    case platform::ServiceState::StartPending: return ssStarting;
    case platform::ServiceState::Running: return ssRunning;
    case platform::ServiceState::StopPending: return ssStopping;
  }
  return ssUnknown;
}

std::string ServiceStartFailure() { return platform::QueryService(kServiceName).Message; }

int GetServiceProcessId() { return platform::QueryService(kServiceName).Pid; }

std::string DefaultServerPath() {
  std::string self = platform::ExecutablePath();
  // Keeps the slash: "/opt/h/manager" gives "/opt/h/cardhall". Without a slash, npos + 1 wraps to
  // 0 and the bare name is left.
  return self.substr(0, self.rfind('/') + 1) + "cardhall";
}

bool RunServerSwitch(const std::string& serverPath, bool install, std::string& error) {
  ProgramResult r = RunProgram({serverPath, install ? "/INSTALL" : "/UNINSTALL", "/SILENT"});
  if (r.ExitCode == 0) return true;
  // The error text is set when the program could not be started; otherwise its own output has to
  // explain the failure. On success the caller's string is not touched.
  error = !r.Error.empty() ? r.Error : r.Output;
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  return false;
}

bool WriteServiceDescription(std::string& error) {
  return platform::SetServiceDescription(kServiceName, kServiceDescription, error);
}

bool StartServiceManual(std::string& error) { return platform::StartService(kServiceName, {kManualStart}, error); }

bool RequestServiceStop(std::string& error) { return platform::SignalServiceStop(kServiceName, error); }

bool TerminateServiceProcess(std::string& error) { return platform::ForceCloseService(kServiceName, error); }

}  // namespace hallkeeper
