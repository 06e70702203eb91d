#pragma once
// Makes a folder the process's working folder for one scope and goes back to the old one.
#include <unistd.h>

#include <stdexcept>
#include <string>

class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    char old[4096];
    if (!::getcwd(old, sizeof old) || ::chdir(folder.c_str()) != 0)
      throw std::runtime_error("cannot make \"" + folder + "\" the working folder");
    old_ = old;
  }
  ~WorkingFolder() {
    if (::chdir(old_.c_str()) != 0) {
      // Nothing sensible is left to do in a destructor.
    }
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string old_;
};
