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

#include "platform/ShellFolders.h"
#include "support/TempMachineRoot.h"

TEST(ShellFolders, AllUsersDocumentsAreVarLibUnderTheRoot) {
  TempMachineRoot root;
  EXPECT_EQ(platform::CommonDocumentsFolder(), root.path() + "/var/lib/");
  EXPECT_EQ(platform::ExecutablePath().substr(platform::ExecutablePath().rfind('/')), "/test_platform");
}
