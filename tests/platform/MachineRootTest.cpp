/*
 * Checks how CARDHALL_ROOT sets the folder that machine paths are built on, and how the shell
 * folders follow from it.
 */
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/ShellFolders.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/WorkingFolder.h"

TEST(MachineRoot, EnvironmentWinsAndGetsTrailingSlash) {
  // Copied before setenv, which may invalidate the pointer; afterwards old only tells whether the
  // variable was set, as unset and empty differ.
  const char* old = std::getenv("CARDHALL_ROOT");
  std::string saved = old ? old : "";
  setenv("CARDHALL_ROOT", "/tmp/some-root", 1);
  EXPECT_EQ(platform::MachineRoot(), "/tmp/some-root/");
  EXPECT_EQ(platform::MachinePath("etc/cardhall"), "/tmp/some-root/etc/cardhall");
  EXPECT_FALSE(platform::IsSystemRoot());
  if (old) setenv("CARDHALL_ROOT", saved.c_str(), 1); else unsetenv("CARDHALL_ROOT");
}

TEST(MachineRoot, ARelativeRootIsTakenFromTheWorkingFolder) {
  TempDir dir;
  std::string root;
  {
    WorkingFolder here(dir.path());
    EnvGuard env("CARDHALL_ROOT", "sub/root");
    root = platform::MachineRoot();
  }
  // The working folder may be reported with symbolic links resolved, so both spellings of the
  // temporary folder count.
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_TRUE(root == dir.path() + "/sub/root/" || root == std::string(real) + "/sub/root/") << root;
}

TEST(ShellFolders, AllUsersDocumentsAreVarLibUnderTheRoot) {
  TempMachineRoot root;
  EXPECT_EQ(platform::CommonDocumentsFolder(), root.path() + "/var/lib/");
  // Tied to the test binary's name: renaming that target breaks this line.
  EXPECT_EQ(platform::ExecutablePath().substr(platform::ExecutablePath().rfind('/')), "/test_platform");
}
