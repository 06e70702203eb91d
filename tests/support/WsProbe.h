#pragma once
// Runs an independent WebSocket client of Debian's python3-websockets (tests/support/ws_probe.py)
// with the given arguments and returns its output lines ("OPEN", "TEXT ...", "CLOSE n", ...).
#include <string>
#include <vector>

std::vector<std::string> RunWsProbe(const std::vector<std::string>& args);
// Runs a python3 script of the source tree (path relative to it) the same way.
std::vector<std::string> RunPythonScript(const std::string& script, const std::vector<std::string>& args);
