// The server program from outside: registration, a run through the service layer, the foreground
// run, its command line, and registry values that are operator text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeyValueFile.h"
#include "platform/Service.h"
#include "platform/ThreadName.h"
#include "service/ServiceShell.h"
#include "service/TDrovix7.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/TempMachineRoot.h"

namespace {

// Drives the server binary as an operator would, by registration commands, service runs and
// foreground runs, and checks exit codes, output, logs, the registry key file and /proc. Each of
// these tests works in machine roots of its own, so registrations, registry values and data
// folders do not carry over between tests. Registry values and obstacles are put in place before
// the start that must meet them. A start that has to fail shows the same way throughout: Start()
// is false, WaitExit() gives 1 and a message names the cause. The last two tests call the service
// code directly in the test process.
const char* kDataSubfolderNames[] = {"Audio", "CrashProtect", "Export", "Graphics", "HandHistory",
                                     "Logs",  "SSL",          "TourneyResults", "WebRoot"};

// Reads until the end of the stream and does not ask for a size, since files under /proc report a
// size of 0. NUL bytes are kept; a file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits the form /proc uses for arguments and environment, where a NUL ends each item. The
// closing NUL adds no empty item, but an empty item in the middle is kept: a, NUL, NUL, b, NUL
// gives "a", "" and "b".
std::vector<std::string> NulSeparated(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\0', pos);
    // Text without a closing NUL still yields its last item; pos then moves past the size and the
    // loop ends.
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

std::string KeyFile(const TempMachineRoot& root) {
  return root.Path("etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg");
}

// Gives "<missing>" for a name that is not in the key, so that a value stored empty can be told
// from none at all.
std::string KeyValue(const TempMachineRoot& root, const std::string& name) {
  platform::KeyValues values = platform::KeyValueFile(KeyFile(root)).Read();
  int i = platform::FindValue(values, name);
  return i < 0 ? std::string("<missing>") : values[i].second;
}

// Polls every 25 ms. The state is asked for before the clock is looked at, so it is checked at
// least once however short the timeout, and the steady clock keeps changes of the system time out
// of the wait.
bool WaitForState(platform::ServiceState state, int timeoutMs = 60000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (platform::QueryService("Drovix7").State != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// Follows one registration through its whole life. The order matters: the key's values, its mode
// and the subfolders are checked while the service runs, the end of the log only after the stop,
// and the removal last.
TEST(ServiceShell, InstallRunThroughTheServiceLayerStopAndUninstall) {
  TempMachineRoot root;
  std::string out, err;
  ASSERT_EQ(RunServerCommand(root.path(), {"/INSTALL", "/SILENT"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(platform::QueryService("Drovix7").State, platform::ServiceState::Stopped);

  // An operator value that is wrong but harmless gives an error line in the running service's log.
  ServerProcess registry(root.path());
  // This ServerProcess is never started; it serves only to write the value into the root's key
  // before the service reads it.
  registry.SetRegistryValue("AdminTimeout", "ten");

  std::string error;
  ASSERT_TRUE(platform::StartService("Drovix7", {"ManualStart"}, error)) << error;
  ASSERT_TRUE(WaitForState(platform::ServiceState::Running));
  pid_t pid = platform::QueryService("Drovix7").Pid;
  ASSERT_GT(pid, 0);
  // The exe link names the program that really runs under the pid, so the service layer must have
  // started the binary under test.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string(), CARDHALL_BINARY);
  std::string cmdline = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  // Arguments in /proc are parted by NUL. The NUL is added as a single char because a literal
  // holding one would be cut off there when turned into a string.
  EXPECT_NE(cmdline.find(std::string("--service") + '\0' + "ManualStart"), std::string::npos);

  std::set<std::string> threads = ThreadNamesOf(pid);
  EXPECT_TRUE(threads.count("DX_Service")) << "threads: " << ::testing::PrintToString(threads);
  EXPECT_TRUE(threads.count("DX_Log"));

  std::string data = root.path() + "/var/lib/Quellby/Drovix 7/";
  EXPECT_EQ(KeyValue(root, "DataFolder"), data);
  EXPECT_EQ(KeyValue(root, "ProgramPath"), CARDHALL_BINARY);
  struct stat st{};
  ASSERT_EQ(::stat(KeyFile(root).c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
  // write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600) << "the key holds AdminHash and SSLPassword";
  for (const char* sub : kDataSubfolderNames) EXPECT_TRUE(PathExists(data + sub)) << sub;

  std::string events = LogFilePath(data, "EventLog", TodayText());
  std::string errors = LogFilePath(data, "ErrorLog", TodayText());
  // The lines are waited for, as another process writes them and a state of Running does not say
  // that they have reached the file.
  EXPECT_TRUE(WaitForLogLine(events, "|System|Service started"));
  EXPECT_TRUE(WaitForLogLine(errors, "AdminTimeout is not a number"));

  ASSERT_TRUE(platform::StopService("Drovix7", 60000, error)) << error;
  platform::ServiceStatus status = platform::QueryService("Drovix7");
  EXPECT_EQ(status.State, platform::ServiceState::Stopped);
  EXPECT_EQ(status.Message, "") << "a clean stop leaves no failure behind";
  // The state file is read directly as well, so the check does not rest on QueryService() alone.
  EXPECT_NE(ReadFileBytes(platform::ServiceStatePath("Drovix7")).find("state=stopped"), std::string::npos);
  // The shutdown order ran to its end: the log, freed last, wrote its final line.
  for (const char* kind : {"EventLog", "ErrorLog"}) {
    LogFileContents c = ReadLogFile(LogFilePath(data, kind, TodayText()));
    EXPECT_TRUE(c.HasBOM) << kind;
    EXPECT_TRUE(c.AllLinesCRLF) << kind;
  }
  // Comparing the last line, not searching the file, makes the test fail if anything is logged
  // after the stop message.
  EXPECT_NE(ReadLogFile(events).Lines.back().find("|System|Service stopped"), std::string::npos);

  ASSERT_EQ(RunServerCommand(root.path(), {"/UNINSTALL", "/SILENT"}, &out, &err), 0) << err;
  EXPECT_EQ(platform::QueryService("Drovix7").State, platform::ServiceState::NotInstalled);
}

// Each signal gets a fresh root, so the last line of the event log can only come from the run that
// this signal ended.
TEST(ServiceShell, ForegroundRunEchoesTheLogAndStopsCleanlyOnEachStopSignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    TempMachineRoot root;
    ServerProcess server(root.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    std::set<std::string> threads = ThreadNamesOf(server.pid());
    EXPECT_TRUE(threads.count("DX_Service"));
    EXPECT_TRUE(threads.count("DX_Log"));
    EXPECT_EQ(server.Stop(sig), 0) << server.Stderr();
    EXPECT_NE(server.Stderr().find("|System|Service started"), std::string::npos) << server.Stderr();
    EXPECT_NE(server.Stderr().find("|System|Service stopped"), std::string::npos);
    std::string events = LogFilePath(server.DefaultDataFolder(), "EventLog", TodayText());
    EXPECT_NE(ReadLogFile(events).Lines.back().find("Service stopped"), std::string::npos);
  }
}

// A thread per connection: the server switches the C library's per-thread block caches off by
// starting itself again once, in the same process, with its arguments; an operator's own count
// stays.
TEST(ServiceShell, ServerRunStartsAgainWithThreadCachesOffUnlessTheOperatorChose) {
  struct Case {
    const char* preset;  // GLIBC_TUNABLES for the server; null: the test's own environment's
    const char* expected;
  } cases[] = {
      {nullptr, "glibc.malloc.tcache_count=0"},
      {"glibc.malloc.tcache_count=7", "glibc.malloc.tcache_count=7"},
  };
  // (Joined to other tunables the setting cannot be read back here: the library ends each value
  // with a NUL in the process's own copy of the environment. ProcessLimitsTest covers the joins.)
  for (const Case& c : cases) {
    // Without a preset the server inherits the runner's environment. If that already sets the
    // variable, the server has to keep it and the expected value would not hold, so the case is
    // left out.
    if (!c.preset && std::getenv("GLIBC_TUNABLES")) continue;  // the runner chose for itself
    SCOPED_TRACE(c.expected);
    TempMachineRoot root;
    ServerProcess server(root.path());
    if (c.preset) server.SetEnv("GLIBC_TUNABLES", c.preset);
    // The argument is passed to see it again below: it has to survive the server's second start of
    // itself.
    ASSERT_TRUE(server.Start({"ManualStart"})) << server.Stderr();
    // The readiness line names the process the test started: the new start kept it.
    EXPECT_NE(server.Stdout().find(" running (process " + std::to_string(server.pid()) + ")"), std::string::npos)
        << server.Stdout();
    // The environ file shows the environment a program image was started with, not later changes
    // by the process. The setting appears here only if the server really started itself again with
    // it.
    std::string proc = "/proc/" + std::to_string(server.pid());
    std::vector<std::string> environment = NulSeparated(ReadWhole(proc + "/environ"));
    std::vector<std::string> tunables;
    // Collects every entry of that name, so the comparison also fails on a doubled one. The 15 is
    // the length of "GLIBC_TUNABLES=", and substr leaves just the value.
    for (const std::string& e : environment)
      if (e.rfind("GLIBC_TUNABLES=", 0) == 0) tunables.push_back(e.substr(15));
    EXPECT_EQ(tunables, std::vector<std::string>{c.expected});
    std::vector<std::string> args = NulSeparated(ReadWhole(proc + "/cmdline"));
    // Three items: the program, the --foreground that the test did not pass itself, and the test's
    // own argument.
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "--foreground");
    EXPECT_EQ(args[2], "ManualStart");
    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
  }
}

// The cases share one root and run in order, each meeting the registration the earlier ones left.
// The first /INSTALL succeeds, so the second gives 1; the first /UNINSTALL removes the service, so
// the next one gives 1 as well.
TEST(ServiceShell, CommandLineTextsAndExitCodes) {
  TempMachineRoot root;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
  } cases[] = {
      {{}, 2, ""},
      {{"/bogus"}, 2, ""},
      {{"--nope"}, 2, ""},
      {{"/SILENT"}, 2, ""},
      {{"/INSTALL", "/UNINSTALL"}, 2, ""},
      {{"/INSTALL", "extra"}, 2, ""},
      {{"/INSTALL"}, 0, "Service installed successfully\n"},
      {{"/install", "/silent"}, 1, ""},
      {{"/UNINSTALL"}, 0, "Service uninstalled successfully\n"},
      {{"/UNINSTALL", "/SILENT"}, 1, ""},
  };
  // The usage errors come first and must change nothing: had "/INSTALL extra" registered the
  // service, the plain /INSTALL after it would give 1 instead of 0.
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunServerCommand(root.path(), c.args, &out, &err), c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.args);
    // Code 2 is a command line that was not understood, code 1 an action that failed. The failing
    // cases are run with /SILENT, which mutes the success text but not the error.
    if (c.code == 2) {
      EXPECT_NE(err.find("usage: cardhall"), std::string::npos);
    } else if (c.code == 1) {
      EXPECT_NE(err.find("Service \"Drovix 7\" failed to"), std::string::npos) << err;
    }
  }
}

TEST(ServiceShell, BadRegistryValuesEndTheStartWithAClearMessage) {
  struct Case {
    const char* name;
    std::string value;
    const char* message;
    // False for the data folder itself: the error log lives inside that folder, so with an
    // unusable path the message can only be looked for on stderr.
    bool inErrorLog;
  } cases[] = {
      {"HTTPPort", "eighty", "Registry value HTTPPort is not a port number from 1 to 65535: \"eighty\"", true},
      {"WSSPort", "70000", "Registry value WSSPort is not a port number", true},
      {"HTTPSPort", "", "Registry value HTTPSPort is not a port number", true},
      {"DataFolder", "relative/folder", "Registry value DataFolder is not an absolute path", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachineRoot root;
    ServerProcess server(root.path());
    server.SetRegistryValue(c.name, c.value);
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitExit(), 1);
    // Looks for the message as a part of the output, so a case may leave out the tail that quotes
    // the bad value, as the WSSPort and HTTPSPort ones do.
    EXPECT_NE(server.Stderr().find(c.message), std::string::npos) << server.Stderr();
    if (c.inErrorLog) {
      std::string errors = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
      EXPECT_TRUE(WaitForLogLine(errors, c.message));
    }
  }
}

TEST(ServiceShell, DataFolderThatCannotBeMadeEndsTheStart) {
  TempMachineRoot root;
  // A regular file as the parent makes creating the folder fail for any user, whereas missing
  // permissions would not stop a test run as root.
  WriteFileBytes(root.Path("blocker"), "a file, not a folder");
  ServerProcess server(root.path());
  server.SetRegistryValue("DataFolder", root.Path("blocker/data"));
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.WaitExit(), 1);
  EXPECT_NE(server.Stderr().find("Cannot create the data folder"), std::string::npos) << server.Stderr();

  // A Logs subfolder that cannot be made would lose every log line: the start ends too.
  TempMachineRoot root2;
  WriteFileBytes(root2.Path("data/Logs"), "in the way");
  ServerProcess second(root2.path());
  second.SetRegistryValue("DataFolder", root2.Path("data"));
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Stderr().find("/data/Logs\": it exists and is not a folder"), std::string::npos) << second.Stderr();
}

TEST(ServiceShell, AnUnreadableKeyEndsTheStartCleanly) {
  TempMachineRoot root;
  // A folder where the key file should be: it cannot be read, even by root.
  std::filesystem::create_directories(KeyFile(root));
  ServerProcess server(root.path());
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.WaitExit(), 1);
  EXPECT_NE(server.Stderr().find("Cannot open the registry key"), std::string::npos) << server.Stderr();
}

TEST(ServiceShell, DataFolderWithoutTrailingSlashIsUsedAsWritten) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  server.SetRegistryValue("DataFolder", root.Path("my data"));
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  // The server has to add the missing slash only when it builds paths, as the next check shows,
  // and must not write the completed form back into the key.
  EXPECT_EQ(KeyValue(root, "DataFolder"), root.Path("my data")) << "the key keeps the value as written";
  EXPECT_TRUE(PathExists(root.Path("my data/Logs/EventLog" + TodayText() + ".txt")));
}

TEST(ServiceShell, ASecondServiceInstanceRefusesToRun) {
  TempMachineRoot root;
  ASSERT_EQ(RunServerCommand(root.path(), {"/INSTALL", "/SILENT"}), 0);
  std::string error;
  ASSERT_TRUE(platform::StartService("Drovix7", {}, error)) << error;
  ASSERT_TRUE(WaitForState(platform::ServiceState::Running));
  std::string err;
  // Runs the service entry directly while the registered instance is up, so exit code 1 and the
  // text both have to come from the refusal.
  EXPECT_EQ(RunServerCommand(root.path(), {"--service"}, nullptr, &err), 1);
  EXPECT_NE(err.find("already runs"), std::string::npos) << err;
  // The service was started through the platform layer and no ServerProcess object stands for it,
  // so the test has to stop it itself.
  ASSERT_TRUE(platform::StopService("Drovix7", 60000, error)) << error;
}

// One server per data folder: a second one (here in the foreground beside a running one) stops at
// once with a clear message, before it has written anything there.
TEST(ServiceShell, ASecondServerOnTheSameDataFolderStopsAtOnce) {
  TempMachineRoot root;
  ServerProcess first(root.path());
  ASSERT_TRUE(first.Start()) << first.Stderr();
  const std::string data = first.DefaultDataFolder();
  const std::string errors = LogFilePath(data, "ErrorLog", TodayText());
  const std::string events = LogFilePath(data, "EventLog", TodayText());
  ASSERT_TRUE(WaitForLogLine(events, "|System|Service started"));
  // A copy of the error log's bytes from before the second start. Comparing it afterwards shows
  // even a single added line.
  const std::string errorsBefore = ReadFileBytes(errors);

  ServerProcess second(root.path());
  // The second server is given the very ports the first one holds. As the message must still be
  // about the data folder, the folder has to be claimed before any port is opened.
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    second.SetRegistryValue(name, std::to_string(first.Port(name)));
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Stderr().find("The data folder " + data + " is in use by another server (process " +
                                 std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.Stderr();
  EXPECT_EQ(ReadFileBytes(errors), errorsBefore) << "the second server wrote to the first one's log";
  // The first server is still running here, so a stop line could only come from the second one
  // writing into the shared event log.
  for (const auto& line : ReadLogFile(events).Lines) EXPECT_EQ(line.find("Service stopped"), std::string::npos);

  // The first one runs on; once it has stopped, the folder is free again.
  EXPECT_EQ(0, first.Stop());
  // Server.lock is still in the folder after a stop, as the owner-only test below checks, so the
  // mere presence of that file must not block this start.
  ServerProcess third(root.path());
  ASSERT_TRUE(third.Start()) << third.Stderr();
  EXPECT_EQ(0, third.Stop());
}

// The data folder holds password hashes, keys and balances: its tree is the owner's alone.
TEST(ServiceShell, TheDataFolderTreeIsOwnerOnly) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  ::umask(022);
  // The server inherits the umask of 022 set above, which would leave ordinary new files at 0644
  // and folders at 0755. Passing therefore needs the server to narrow the modes itself.
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const std::string data = server.DefaultDataFolder();
  EXPECT_TRUE(WaitForLogLine(LogFilePath(data, "EventLog", TodayText()), "|System|Service started"));
  EXPECT_EQ(0, server.Stop());
  // These paths have to exist as well: a failed stat ends the test, while the walk over the tree
  // further down sees only what is there.
  std::vector<std::string> paths = {data, data + "System.db", data + "Language.db", data + "Server.lock",
                                    LogFilePath(data, "EventLog", TodayText())};
  for (const char* sub : kDataSubfolderNames) paths.push_back(data + sub);
  for (const std::string& path : paths) {
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path;
  }
  // Every file the server left there, whatever it is.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    struct stat st{};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    // Masks only the group and other bits, so a file may have any owner mode, but no one else may
    // have any access.
    EXPECT_EQ(st.st_mode & 0077, 0u) << entry.path();
  }
}

// A registry value is operator text: a line break in it must not start a line of its own in the
// error log (a forged error line).
TEST(ServiceShell, LineBreaksInRegistryValuesForgeNoLogLines) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  // Two kinds of break are tried, a bare line feed and a carriage return with line feed. Each has
  // to come out as one " - ", giving "5 - 2026-01-01 00:00:00|forged line - another" within a
  // single line.
  server.SetRegistryValue("AdminTimeout", "5\n2026-01-01 00:00:00|forged line\r\nanother");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const std::string errors = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
  EXPECT_TRUE(WaitForLogLine(errors, "AdminTimeout is not a number"));
  EXPECT_EQ(0, server.Stop());
  std::vector<std::string> lines = ReadLogFile(errors).Lines;
  // One bad value must give exactly one line; each break that got through would add another to the
  // count.
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("\"5 - 2026-01-01 00:00:00|forged line - another\""), std::string::npos) << lines[0];

  // A port value that ends the start: its message is one line too.
  TempMachineRoot root2;
  ServerProcess bad(root2.path());
  bad.SetRegistryValue("HTTPPort", "80\nforged");
  EXPECT_FALSE(bad.Start());
  EXPECT_EQ(bad.WaitExit(), 1);
  std::vector<std::string> badLines = ReadLogFile(LogFilePath(bad.DefaultDataFolder(), "ErrorLog", TodayText())).Lines;
  ASSERT_EQ(badLines.size(), 1u) << ::testing::PrintToString(badLines);
  EXPECT_NE(badLines[0].find("\"80 - forged\""), std::string::npos);
}

TEST(ServiceShell, AFailingSystemRandomSourceEndsTheStart) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  server.DenyGetrandom();
  EXPECT_FALSE(server.Start());
  int code = server.WaitExit();
  // This code means the filter could not be set up, so the server was never tried under it. It is
  // tested before the comparison with 1, which would otherwise report a failure.
  if (code == ServerProcess::kNoSeccompExit) GTEST_SKIP() << "seccomp filters are not available here";
  EXPECT_EQ(code, 1) << server.Stderr();
  std::string errors = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
  EXPECT_TRUE(WaitForLogLine(errors, "BCryptGenRandom failed during PRNG init; QPC-only seed used"));
  EXPECT_NE(server.Stderr().find("random source failed"), std::string::npos) << server.Stderr();
}

TEST(ServiceShell, SystemDbFailuresAndWarnings) {
  {
    // Not a database: the load raises, the start ends with the documented error line.
    TempMachineRoot root;
    ServerProcess server(root.path());
    // 4096 bytes of x lack the header of an SQLite file. SQLite does not read the file on opening,
    // so the error shows up only once the load uses the database.
    WriteFileBytes(server.DefaultDataFolder() + "System.db", std::string(4096, 'x'));
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitExit(), 1);
    std::string errors = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
    EXPECT_TRUE(WaitForLogLine(errors, "|Error opening System.db: ")) << server.Stderr();
  }
  {
    // Another version: the start ends with the store's message; the file is not touched.
    TempMachineRoot root;
    ServerProcess server(root.path());
    std::string db = server.DefaultDataFolder() + "System.db";
    // sqlite3_open makes a missing file but not a missing folder, and no server has run in this
    // root yet to create it.
    std::filesystem::create_directories(server.DefaultDataFolder());
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // Only the version row is written. The version has to be checked before any other table is
    // used, or the error would be about a missing table.
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                              "INSERT INTO Meta VALUES ('Version', '6.00');", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the start, so the server does not meet a handle of the test on the same file.
    sqlite3_close(h);
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitExit(), 1);
    std::string errors = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
    EXPECT_TRUE(WaitForLogLine(errors, "|Unexpected System.db version found: 6.00"));
  }
}

// The match is on the first argument only, by case and in full: a trailing space or another
// argument before it lets the game server start, while extra arguments after it change nothing.
TEST(ServiceShell, OnlyAnExactFirstManualStartArgumentHoldsBackTheGameServer) {
  struct Case {
    std::vector<std::string> args;
    bool allow;
  } cases[] = {{{}, true},
               {{"ManualStart"}, false},
               {{"ManualStart", "more"}, false},
               {{"manualstart"}, true},
               {{"ManualStart "}, true},
               {{"other", "ManualStart"}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(TDrovix7::AllowAutoStart(c.args), c.allow) << ::testing::PrintToString(c.args);
}

TEST(ManagerSettings, EmbeddedDefaultsDependOnTheMachineRoot) {
  {
    TempMachineRoot root;
    // Under a test root the defaults stay on the loopback address and on ports above 1023, which a
    // process without special rights can open.
    TManagerSettings d = DefaultManagerSettings();
    EXPECT_EQ(d.LocalIP, "127.0.0.1");
    EXPECT_EQ(d.HTTPPort, "8000");
    EXPECT_EQ(d.HTTPSPort, "4443");
    EXPECT_EQ(d.WSPort, "8080");
    EXPECT_EQ(d.WSSPort, "8443");
  }
  // Names the real machine root in the environment only. No server is started, so the ordinary
  // defaults such as ports 80 and 443 are read without opening anything.
  EnvGuard real("CARDHALL_ROOT", "/");
  TManagerSettings d = DefaultManagerSettings();
  EXPECT_EQ(d.LocalIP, "All");
  EXPECT_EQ(d.HTTPPort, "80");
  EXPECT_EQ(d.HTTPSPort, "443");
  EXPECT_EQ(d.WSPort, "8080");
  EXPECT_EQ(d.WSSPort, "8443");
  EXPECT_EQ(d.AdminPath, "admin");
  EXPECT_EQ(d.AdminTimeout, "0");
  EXPECT_EQ(d.SSL, "No");
  EXPECT_EQ(d.SSLRedirect, "No");
  EXPECT_EQ(d.AdminHash, "");
}

}  // namespace
