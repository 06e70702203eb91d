#pragma once
// The service object: the command line of the server program, registration with the service
// layer, and the run of the service (started by the service layer, or in the foreground).
#include <string>
#include <vector>

class TDrovix7 {
 public:
  static constexpr const char* Name = "Drovix7";
  static constexpr const char* DisplayName = "Drovix 7";
  // The start argument with which the manager keeps the game server from starting by itself.
  static constexpr const char* ManualStart = "ManualStart";

  // The whole program: parses the command line and returns the exit code.
  static int Main(int argc, char** argv);

  static int Install(bool silent);
  static int Uninstall(bool silent);
  // Runs the service until SIGTERM or SIGINT; 0 after a clean stop, 1 when the start failed.
  static int Run(const std::vector<std::string>& args, bool foreground);

  // True unless the first start argument is exactly "ManualStart".
  static bool AllowAutoStart(const std::vector<std::string>& args);

  static const char* UsageText();
};
