#pragma once
// Running another program to its end (the server's /INSTALL, nft): no shell between, the
// arguments passed as they are.
#include <string>
#include <vector>

namespace hallkeeper {

struct ProgramResult {
  int ExitCode = -1;   // 128 + the signal when one ended it; -1 when it could not be started
  std::string Output;  // standard output and standard error together
  std::string Error;   // why it could not be started
};

// Runs argv[0] (a path, or a name looked up in PATH) with `input` on its standard input and waits
// for its end.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = std::string());

// The full path of a program in PATH (or the standard system folders), empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace hallkeeper
