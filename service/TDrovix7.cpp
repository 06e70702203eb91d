#include "service/TDrovix7.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/Clock.h"
#include "base/UnicodeText.h"
#include "crashreport/FreezeWatch.h"
#include "crashreport/ThreadNames.h"
#include "log/TLogData.h"
#include "platform/MessageQueue.h"
#include "platform/ProcessLimits.h"
#include "platform/Service.h"
#include "platform/ShellFolders.h"
#include "platform/StopSignals.h"
#include "service/PasswordCommand.h"
#include "service/PlayRoom.h"
#include "service/ServiceShell.h"

namespace {

bool IsSwitch(const char* arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && SameText(arg + 1, name);
}

// A server run with a test's game clock (CARDHALL_GAME_SPEED) lets the test hold that clock while it
// looks at a table, so that no turn or level runs out behind a slow screenshot: SIGUSR1 holds it,
// SIGUSR2 lets it run on, and a line on standard output says when each is done.
void HoldTestClock(int sig) {
  if (!std::getenv("CARDHALL_GAME_SPEED")) return;
  const bool hold = sig == SIGUSR1;
  HoldClock(hold);
  std::puts(hold ? "Game clock held" : "Game clock running");
  std::fflush(stdout);
}

}  // namespace

const char* TDrovix7::UsageText() {
  return "usage: cardhall /INSTALL [/SILENT]       register the service \"Drovix7\"\n"
         "       cardhall /UNINSTALL [/SILENT]     remove it\n"
         "       cardhall --service [ARGS...]      run as the service (what the service layer starts)\n"
         "       cardhall --foreground [ARGS...]   run the service in this terminal, the log echoed to\n"
         "                                         standard error, until Ctrl-C or SIGTERM\n"
         "       cardhall --admin-password         set the console's Administrator password\n"
         "       cardhall --api-password           set the remote API's password and switch the API on\n"
         "ARGS: ManualStart keeps the game server from starting by itself.\n"
         "A password is read from standard input: typed twice on a terminal, or one line from a pipe.\n"
         "It goes to the machine root the server uses (CARDHALL_ROOT, else ~/.cardhall, or / for root);\n"
         "a running server takes it at the next console login or API request.\n"
         "With CARDHALL_PLAY_ROOM=Yes in the environment, the start that makes a new data folder fills\n"
         "it with a room to play in (cash tables, a sit-and-go, play chips for new accounts); tools/run\n"
         "sets it.\n";
}

bool TDrovix7::AllowAutoStart(const std::vector<std::string>& args) {
  return args.empty() || args[0] != ManualStart;
}

int TDrovix7::Main(int argc, char** argv) {
  // Before the stop signals are blocked: Ctrl-C at the prompt ends the command.
  if (argc == 2 && std::strcmp(argv[1], "--admin-password") == 0) return RunPasswordCommand(PasswordKind::Console);
  if (argc == 2 && std::strcmp(argv[1], "--api-password") == 0) return RunPasswordCommand(PasswordKind::API);
  const bool serve = argc >= 2 && (std::strcmp(argv[1], "--service") == 0 || std::strcmp(argv[1], "--foreground") == 0);
  // First of all: it may start the program again.
  if (serve) platform::LimitThreadCaches(argv);
  if (serve) platform::LimitHeaps();
  // Before any thread exists, so that only the watcher thread ever receives the stop signals.
  platform::BlockStopSignals();
  if (serve) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return Run(args, std::strcmp(argv[1], "--foreground") == 0);
  }
  bool install = false, uninstall = false, silent = false, unknown = argc < 2;
  for (int i = 1; i < argc; ++i) {
    if (IsSwitch(argv[i], "INSTALL"))
      install = true;
    else if (IsSwitch(argv[i], "UNINSTALL"))
      uninstall = true;
    else if (IsSwitch(argv[i], "SILENT"))
      silent = true;
    else
      unknown = true;
  }
  if (unknown || install == uninstall) {
    std::fputs(UsageText(), stderr);
    return 2;
  }
  return install ? Install(silent) : Uninstall(silent);
}

int TDrovix7::Install(bool silent) {
  platform::ServiceConfig config;
  config.Name = Name;
  config.DisplayName = DisplayName;
  config.BinaryPath = platform::ExecutablePath();
  config.StartType = "auto";
  std::string error;
  if (!platform::InstallService(config, error)) {
    std::fprintf(stderr, "Service \"%s\" failed to install with error: \"%s\"\n", DisplayName, error.c_str());
    return 1;
  }
  if (!silent) std::puts("Service installed successfully");
  return 0;
}

int TDrovix7::Uninstall(bool silent) {
  std::string error;
  if (!platform::UninstallService(Name, error)) {
    std::fprintf(stderr, "Service \"%s\" failed to uninstall with error: \"%s\"\n", DisplayName, error.c_str());
    return 1;
  }
  if (!silent) std::puts("Service uninstalled successfully");
  return 0;
}

int TDrovix7::Run(const std::vector<std::string>& args, bool foreground) {
  using platform::ServiceState;
  if (!foreground) {
    if (int other = platform::RunningServicePid(Name)) {
      std::fprintf(stderr, "The service already runs as process %d\n", other);
      return 1;
    }
    platform::ReportServiceState(Name, ServiceState::StartPending);
  }

  // The service thread's message queue: after the start it only pumps; a stop signal ends it.
  // A second signal while stopping is ignored (a hung stop is the operator's SIGKILL).
  platform::MessageQueue queue;
  queue.SetErrorHandler([](const std::string& message) { LogError("Service message error: " + message); });
  std::atomic<bool> stopping{false};
  platform::StopSignalWatcher watcher;
  watcher.Start(
      [&](int sig) {
        if (sig == SIGUSR1 || sig == SIGUSR2)
          HoldTestClock(sig);
        else if (!stopping.exchange(true))
          queue.PostQuit(0);
      },
                [] { AssignThreadName(CurrentThreadId(), "DX_Signals"); });

  EchoLogToStandardError = foreground;
  ServiceQueue = &queue;
  // A service's standard error leads nowhere: what the log cannot write is told to the journal.
  ReportLogFailuresToSystemJournal(!foreground);
  platform::RaiseDescriptorLimit();
  try {
    RunStartup(AllowAutoStart(args));
  } catch (const std::exception& e) {
    std::string message = std::string("Service failed on start: ") + e.what();
    std::fprintf(stderr, "%s\n", message.c_str());
    if (LogData && !dynamic_cast<const EServiceStart*>(&e)) LogData->AddError(message);
    // What was started goes down in order; the log last, so the reason reaches its file.
    RunShutdown();
    ServiceQueue = nullptr;
    watcher.Stop();
    if (!foreground) platform::ReportServiceState(Name, ServiceState::Stopped, message);
    return 1;
  }

  if (!foreground) platform::ReportServiceState(Name, ServiceState::Running);
  // The readiness line that scripts and tests wait for, with where the players go.
  std::printf("Cardhall (service %s) running (process %d): %s\n", DisplayName, static_cast<int>(::getpid()),
              PlayerPageLine().c_str());
  if (const std::string hint = ConsolePasswordHint(); !hint.empty()) std::printf("%s\n", hint.c_str());
  std::fflush(stdout);

  // The freeze watch (when the settings switch it on) probes this thread's queue while it pumps.
  SetMainThreadQueue(&queue);
  queue.Run();
  SetMainThreadQueue(nullptr);

  if (!foreground) platform::ReportServiceState(Name, ServiceState::StopPending);
  RunShutdown();
  ServiceQueue = nullptr;
  watcher.Stop();
  if (!foreground) platform::ReportServiceState(Name, ServiceState::Stopped);
  return 0;
}
