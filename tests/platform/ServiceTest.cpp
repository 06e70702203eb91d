/*
 * Drives a service through its whole life with two files below the machine root: a service file
 * with its configuration and a state file with its pid and last reported state. Tests that need a
 * live process install this test program itself as the binary and set CARDHALL_TEST_FAKE_SERVICE
 * before the start. A start is followed by a wait for the running state, since the service reports
 * that on its own. The state file alone proves nothing: the pid in it must also belong to a live
 * process of the expected program, which the later tests check with planted files.
 */
#include "platform/Service.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/ShellFolders.h"
#include "support/EnvGuard.h"
#include "support/TempMachineRoot.h"
#include "support/WorkingFolder.h"

using namespace platform;

namespace {

// The name matches the literal "Drovix7" the tests query by; only the binary differs between them.
ServiceConfig Config(const std::string& binary) {
  ServiceConfig c;
  c.Name = "Drovix7";
  c.DisplayName = "Drovix 7";
  c.Description = "Card room server";
  c.BinaryPath = binary;
  return c;
}

// Waits (bounded) until the service reaches `state`.
bool WaitFor(ServiceState state, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The state is asked before the clock is looked at, so even a timeout of zero makes one query.
  while (QueryService("Drovix7").State != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Service, InstallAndUninstallKeepOneOwnerOnlyFile) {
  TempMachineRoot root;
  std::string error;
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::NotInstalled);
  // The binary is never started in this test, so a harmless absolute path will do.
  ASSERT_TRUE(InstallService(Config("/usr/bin/true"), error)) << error;
  struct stat st{};
  ASSERT_EQ(::stat(ServiceFilePath("Drovix7").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(ServiceFilePath("Drovix7"), root.Path("etc/cardhall/services/Drovix7.service"));

  // A second install is refused rather than replacing the file, and the reason comes back through
  // the error text.
  EXPECT_FALSE(InstallService(Config("/usr/bin/true"), error));
  EXPECT_EQ(error, "The specified service already exists.");

  ServiceConfig read;
  ASSERT_TRUE(ReadServiceConfig("Drovix7", read, error));
  EXPECT_EQ(read.DisplayName, "Drovix 7");
  // The line break must survive being stored and read back.
  ASSERT_TRUE(SetServiceDescription("Drovix7", "two\nlines", error));
  ASSERT_TRUE(ReadServiceConfig("Drovix7", read, error));
  EXPECT_EQ(read.Description, "two\nlines");
  // Installed but never started reads as Stopped, which is distinct from NotInstalled before the
  // install and after the uninstall.
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::Stopped);

  ASSERT_TRUE(UninstallService("Drovix7", error)) << error;
  EXPECT_FALSE(UninstallService("Drovix7", error));
  EXPECT_EQ(error, "The specified service does not exist as an installed service.");
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::NotInstalled);

  EXPECT_FALSE(InstallService(Config("relative/path"), error));
  ServiceConfig badName = Config("/usr/bin/true");
  // The name becomes part of a file name, so this one would land at etc/cardhall/escape.service,
  // outside the services folder.
  badName.Name = "../escape";
  EXPECT_FALSE(InstallService(badName, error));
}

TEST(Service, StartRunsTheBinaryDetachedAndStopEndsIt) {
  TempMachineRoot root;
  EnvGuard fake("CARDHALL_TEST_FAKE_SERVICE", "Drovix7");
  EnvGuard argsOut("CARDHALL_TEST_FAKE_SERVICE_ARGS", root.Path("args.txt"));
  std::string error;
  ASSERT_TRUE(InstallService(Config(ExecutablePath()), error)) << error;
  EXPECT_FALSE(StopService("Drovix7", 1000, error));
  EXPECT_EQ(error, "The service has not been started.");

  // The second argument contains a space and must arrive as one: args.txt then has two lines, not
  // three.
  ASSERT_TRUE(StartService("Drovix7", {"ManualStart", "two words"}, error)) << error;
  // A successful start does not yet mean a running service; the pid and args.txt are looked at
  // only after this wait.
  ASSERT_TRUE(WaitFor(ServiceState::Running));
  ServiceStatus status = QueryService("Drovix7");
  // Rules out 0, which stands for no process, and 1, the init process.
  EXPECT_GT(status.Pid, 1);
  EXPECT_NE(status.Pid, ::getpid());
  EXPECT_NE(::getsid(status.Pid), ::getsid(0)) << "runs in a session of its own";
  EXPECT_EQ(ReadFileBytes(root.Path("args.txt")), "ManualStart\ntwo words\n");
  EXPECT_EQ(RunningServicePid("Drovix7"), status.Pid);

  EXPECT_FALSE(StartService("Drovix7", {}, error));
  EXPECT_EQ(error, "An instance of the service is already running.");

  // The state is checked right after this without a wait, so the call may return only once the
  // service has ended.
  ASSERT_TRUE(StopService("Drovix7", 20000, error)) << error;
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::Stopped);
  // Signal 0 only asks whether the pid exists. The system may have given the number to another
  // process by now, so a live pid fails the test only if the query still names it as the service.
  EXPECT_EQ(::kill(status.Pid, 0) == 0 && QueryService("Drovix7").Pid == status.Pid, false);
}

TEST(Service, AServiceStartedFromARelativeRootFindsTheSameRoot) {
  TempDir base;
  WorkingFolder here(base.path());
  // The service runs in "/", so the relative name alone would point it elsewhere.
  EnvGuard root("CARDHALL_ROOT", "machine");
  EnvGuard fake("CARDHALL_TEST_FAKE_SERVICE", "Drovix7");
  std::string error;
  ASSERT_TRUE(InstallService(Config(ExecutablePath()), error)) << error;
  ASSERT_TRUE(StartService("Drovix7", {}, error)) << error;
  // This process resolves "machine" against the working folder set above; a service that resolved
  // it against "/" would write its state elsewhere and this wait would run out.
  EXPECT_TRUE(WaitFor(ServiceState::Running, 10000)) << "the service reported its state under another root";
  EXPECT_TRUE(StopService("Drovix7", 20000, error)) << error;
  EXPECT_TRUE(PathExists(base.Path("machine/run/cardhall/Drovix7.state")));
}

TEST(Service, ASignalledStopReturnsAtOnceAndTheServiceReportsItsEnd) {
  TempMachineRoot root;
  EnvGuard fake("CARDHALL_TEST_FAKE_SERVICE", "Drovix7");
  std::string error;
  ASSERT_TRUE(InstallService(Config(ExecutablePath()), error)) << error;
  EXPECT_FALSE(SignalServiceStop("Drovix7", error));
  EXPECT_EQ(error, "The service has not been started.");
  ASSERT_TRUE(StartService("Drovix7", {}, error)) << error;
  ASSERT_TRUE(WaitFor(ServiceState::Running));
  ASSERT_TRUE(SignalServiceStop("Drovix7", error)) << error;
  // The signal call does not wait for the end, hence the polling here.
  EXPECT_TRUE(WaitFor(ServiceState::Stopped));
  // The file is read directly because QueryService also gives Stopped for a process that merely
  // died; the text shows that the end was recorded.
  EXPECT_NE(ReadFileBytes(ServiceStatePath("Drovix7")).find("state=stopped"), std::string::npos);
  ASSERT_TRUE(UninstallService("Drovix7", error)) << error;
  EXPECT_FALSE(SignalServiceStop("Drovix7", error));
  EXPECT_EQ(error, "The specified service does not exist as an installed service.");
}

TEST(Service, ForceCloseKillsAndMarksStopped) {
  TempMachineRoot root;
  EnvGuard fake("CARDHALL_TEST_FAKE_SERVICE", "Drovix7");
  std::string error;
  ASSERT_TRUE(InstallService(Config(ExecutablePath()), error));
  ASSERT_TRUE(StartService("Drovix7", {}, error)) << error;
  ASSERT_TRUE(WaitFor(ServiceState::Running));
  ASSERT_TRUE(ForceCloseService("Drovix7", error)) << error;
  // No wait here: both the query and the file must say stopped as soon as the forced close
  // returns.
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::Stopped);
  EXPECT_NE(ReadFileBytes(ServiceStatePath("Drovix7")).find("state=stopped"), std::string::npos);
}

TEST(Service, AStateFileNamingADeadOrForeignProcessCountsAsStopped) {
  TempMachineRoot root;
  std::string error;
  // Installing this program's own path makes it the one a pid is matched against.
  ASSERT_TRUE(InstallService(Config(ExecutablePath()), error));
  // pid 1 is alive but is not this binary; a huge pid is not alive; garbage is no pid.
  for (const char* pid : {"1", "2147483646", "abc", "-5"}) {
    // The file claims a running service each time, so only the check of the pid can turn the
    // answer into Stopped with pid 0.
    WriteFileBytes(ServiceStatePath("Drovix7"), std::string("pid=") + pid + "\nstate=running\n");
    ServiceStatus s = QueryService("Drovix7");
    EXPECT_EQ(s.State, ServiceState::Stopped) << pid;
    EXPECT_EQ(s.Pid, 0);
  }
  // This very process is that binary and alive: it counts as running.
  WriteFileBytes(ServiceStatePath("Drovix7"), "pid=" + std::to_string(::getpid()) + "\nstate=running\n");
  EXPECT_EQ(QueryService("Drovix7").State, ServiceState::Running);
  // The query above counts this process, but RunningServicePid leaves the caller out, so a service
  // that finds its own pid in the file does not take itself for another instance.
  EXPECT_EQ(RunningServicePid("Drovix7"), 0) << "a process never counts as its own rival";
}

// The systemd unit runs "--service" without an installed service file: a stale state file must
// then still be matched against this program, never count any live process as the service.
TEST(Service, WithoutAServiceFileOnlyThisProgramCountsAsRunning) {
  // Nothing is installed in this root, so no configured binary path exists to compare with.
  TempMachineRoot root;
  WriteFileBytes(ServiceStatePath("Drovix7"), "pid=1\nstate=running\n");
  EXPECT_EQ(RunningServicePid("Drovix7"), 0) << "pid 1 is alive but another program";

  // A child of this process runs this very binary: that one does count.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only sleeps until it is killed; _exit keeps it from running on into the remaining
  // tests or the parent's exit handlers.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  WriteFileBytes(ServiceStatePath("Drovix7"), "pid=" + std::to_string(child) + "\nstate=running\n");
  EXPECT_EQ(RunningServicePid("Drovix7"), child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The file still names the child. It had to be reaped first, since a killed process that nobody
  // waited for keeps its pid and still answers signal 0.
  EXPECT_EQ(RunningServicePid("Drovix7"), 0);
}

TEST(Service, AFailedStartKeepsItsReason) {
  TempMachineRoot root;
  std::string error;
  // Installing accepts a path where no file exists; the start is what fails, and its error has to
  // name the binary.
  ASSERT_TRUE(InstallService(Config(root.Path("missing-binary")), error));
  EXPECT_FALSE(StartService("Drovix7", {}, error));
  EXPECT_NE(error.find("missing-binary"), std::string::npos) << error;

  // The message is kept with the stopped state, so the reason can still be queried when no process
  // is left to ask.
  ReportServiceState("Drovix7", ServiceState::Stopped, "Service failed on start: boom");
  EXPECT_EQ(QueryService("Drovix7").Message, "Service failed on start: boom");
}

}  // namespace
