/*
 * Runs a Python script of the source tree through the shell and returns what it prints, line by
 * line, waiting until its output ends.
 */
#include "support/WsProbe.h"

#include <cstdio>

std::vector<std::string> RunPythonScript(const std::string& script, const std::vector<std::string>& args) {
  std::string cmd = "/usr/bin/python3 " + std::string(CARDHALL_SOURCE_DIR) + "/" + script;
  for (const std::string& a : args) {
    std::string quoted = "'";
    // A single quote closes the quoted text, adds an escaped quote and opens it again, so it's
    // becomes 'it'\''s'.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += " " + quoted + "'";
  }
  // Tracebacks arrive among the returned lines too.
  cmd += " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[70000];
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  pclose(p);
  return lines;
}

std::vector<std::string> RunWsProbe(const std::vector<std::string>& args) {
  return RunPythonScript("tests/support/ws_probe.py", args);
}
