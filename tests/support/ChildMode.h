#pragma once
// Test programs can play other processes:
//  - a service process for the service-layer tests: when started as "PROGRAM --service ARGS" with
//    CARDHALL_TEST_FAKE_SERVICE set to a service name, the program reports itself running, writes its
//    arguments to $CARDHALL_TEST_FAKE_SERVICE_ARGS (one a line), waits for SIGTERM, reports stopped
//    and exits 0;
//  - a child of the test's own (a writer to kill at random moments, a process with its own limits):
//    a test file registers a mode by name, and StartChildMode runs "PROGRAM --child-mode NAME ARGS",
//    which runs the mode's function and exits with its result.
// RunChildModeIfAsked is called first thing in main.
#include <sys/types.h>

#include <string>
#include <vector>

void RunChildModeIfAsked(int argc, char** argv);

using ChildModeMain = int (*)(const std::vector<std::string>& args);
// Registers a mode; use at namespace scope: static ChildModeRegistration reg("name", &Main);
struct ChildModeRegistration {
  ChildModeRegistration(const char* name, ChildModeMain main);
};

struct ChildProcess {
  pid_t Pid = -1;
  int Stdout = -1;  // the read end of the child's standard output
};
// Starts this program in the named mode. Its standard error goes to stderrFile when given (else
// the test's own).
ChildProcess StartChildMode(const std::string& name, const std::vector<std::string>& args,
                            const std::string& stderrFile = "");
// Reads one line (without its end) from the child's output; false at its end or after timeoutMs.
bool ReadChildLine(ChildProcess& child, std::string& line, int timeoutMs);
// Waits for the child's end: its exit code, 128 + the signal that ended it, or -1 after timeoutMs
// (the child is then killed). Closes the output pipe.
int WaitChild(ChildProcess& child, int timeoutMs);
