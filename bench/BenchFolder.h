#pragma once
// A fresh data folder for a benchmark's room, under /tmp (kept afterwards, for a look at its files).
#include <stdlib.h>

#include <string>

inline std::string MakeBenchFolder() {
  char tmpl[] = "/tmp/cardhall-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}
