#pragma once
// tests/support/ws_probe.py, the python3-websockets client for one scripted exchange.
#include <string>
#include <vector>

// Runs the probe with these arguments (each passed as one word) and returns its output lines.
std::vector<std::string> RunWsProbe(const std::vector<std::string>& args);
