#pragma once
// A fresh temporary machine root (CARDHALL_ROOT) for one scope.
#include <string>

#include "support/EnvGuard.h"
#include "support/TempDir.h"

class TempMachineRoot {
 public:
  TempMachineRoot() : env_("CARDHALL_ROOT", dir_.path()) {}
  const std::string& path() const { return dir_.path(); }
  std::string Path(const std::string& relative) const { return dir_.Path(relative); }

 private:
  TempDir dir_;
  EnvGuard env_;
};
