#include "platform/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MachineRoot, EnvironmentWinsAndGetsTrailingSlash) {
  const char* old = std::getenv("CARDHALL_ROOT");
  std::string saved = old ? old : "";
  setenv("CARDHALL_ROOT", "/tmp/some-root", 1);
  EXPECT_EQ(platform::MachineRoot(), "/tmp/some-root/");
  EXPECT_EQ(platform::MachinePath("etc/cardhall"), "/tmp/some-root/etc/cardhall");
  EXPECT_FALSE(platform::IsSystemRoot());
  if (old) setenv("CARDHALL_ROOT", saved.c_str(), 1); else unsetenv("CARDHALL_ROOT");
}

#include <unistd.h>

#include "support/EnvGuard.h"
#include "support/TempDir.h"

TEST(MachineRoot, ARelativeRootIsTakenFromTheWorkingFolder) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EnvGuard env("CARDHALL_ROOT", "sub/root");
  std::string root = platform::MachineRoot();
  ASSERT_EQ(::chdir(old), 0);
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_TRUE(root == dir.path() + "/sub/root/" || root == std::string(real) + "/sub/root/") << root;
}

#include "platform/ShellFolders.h"
#include "support/TempMachineRoot.h"

TEST(ShellFolders, AllUsersDocumentsAreVarLibUnderTheRoot) {
  TempMachineRoot root;
  EXPECT_EQ(platform::CommonDocumentsFolder(), root.path() + "/var/lib/");
  EXPECT_EQ(platform::ExecutablePath().substr(platform::ExecutablePath().rfind('/')), "/test_platform");
}
