// The manager's pipe against the real server binary, through the client of the shared pipe unit.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "platform/Pipe.h"
#include "platform/PipeClient.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"
#include "support/TempMachineRoot.h"

namespace {

using platform::PipeClient;
using Received = PipeClient::ReceiveResult;

std::string PipeFile(const TempMachineRoot& root) { return root.Path("run/cardhall/Drovix7Pipe"); }

bool IsDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string CommandOf(const std::string& message) { return ParseJsonObject(message).Value("Command"); }

// The next message whose Command is `command`, skipping others (the Status broadcasts); empty after
// the deadline. Every message seen goes to `seen` when given.
std::string WaitFor(PipeClient& c, const std::string& command, int timeoutMs = 60000,
                    std::vector<std::string>* seen = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string m;
    Received r = c.Receive(m, 500);
    if (r == Received::Closed || r == Received::Failed) return "";
    if (r != Received::Message) continue;
    if (seen) seen->push_back(m);
    if (CommandOf(m) == command) return m;
  }
  return "";
}

bool Connect(PipeClient& c) {
  if (c.Connect("Drovix7Pipe")) return true;
  ADD_FAILURE() << c.LastError();
  return false;
}

TEST(PipeService, StatusBroadcastsAndTheDebugAnswer) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  // Numbers are written with "." whatever the machine's locale says.
  server.SetEnv("LC_ALL", "de_DE.UTF-8");
  server.SetEnv("LANG", "de_DE.UTF-8");
  ASSERT_TRUE(server.Start({"ManualStart"})) << server.Stderr();

  struct stat st{};
  ASSERT_EQ(::lstat(PipeFile(root).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0660u) << "the pipe is for the server's own user and group";

  PipeClient c;
  ASSERT_TRUE(Connect(c));
  // A manager that connects is sent the status without waiting for the next 10-second refresh.
  const std::string status = WaitFor(c, "Status", 10000);
  ASSERT_FALSE(status.empty()) << server.Stderr();
  EXPECT_TRUE(IsJsonObject(status)) << status;
  // Fields in order: strings quoted, Memory and Threads whole numbers, CPU with one decimal.
  TPacket raw = ParseJsonObject(status, true);
  ASSERT_EQ(raw.size(), 6u) << status;
  const char* names[] = {"Command", "Running", "Memory", "Threads", "CPU", "UpTime"};
  for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(LineName(raw[i]), names[i]);
  EXPECT_EQ(raw.Value("Command"), "\"Status\"");
  EXPECT_EQ(raw.Value("Running"), "\"No\"");
  EXPECT_EQ(raw.Value("UpTime"), "\"\"");
  EXPECT_TRUE(IsDigits(raw.Value("Memory"))) << status;
  EXPECT_TRUE(IsDigits(raw.Value("Threads"))) << status;
  const std::string cpu = raw.Value("CPU");
  ASSERT_GE(cpu.size(), 3u) << status;
  EXPECT_TRUE(IsDigits(cpu.substr(0, cpu.size() - 2)) && cpu[cpu.size() - 2] == '.' && IsDigits(cpu.substr(cpu.size() - 1)))
      << status;
  TPacket p = ParseJsonObject(status);
  EXPECT_GT(std::stoll(p.Value("Memory")), 1000) << "kilobytes";
  EXPECT_GE(std::stoi(p.Value("Threads")), 3);

  // Every thread of the server has a name, the pipe's and the status report's among them.
  std::set<std::string> threads = ThreadNamesOf(server.pid());
  for (const char* name : {"DX_Service", "DX_Log", "DX_GUI", "DX_AdminTimer", "DX_Signals", "DX_PipeListener", "DX_Pipe (1)"})
    EXPECT_TRUE(threads.count(name)) << name << " in " << ::testing::PrintToString(threads);
  EXPECT_FALSE(threads.count("cardhall")) << ::testing::PrintToString(threads);

  // {"Command":"debug"}: one reply, to the asker, with the version line first.
  ASSERT_TRUE(c.Send("{\"Command\":\"debug\"}"));
  const std::string debug = WaitFor(c, "Debug");
  ASSERT_FALSE(debug.empty());
  EXPECT_TRUE(IsJsonObject(debug));
  TPacket reply = ParseJsonObject(debug);
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0], "Command=Debug");
  const std::string report = reply.Value("Report");
  EXPECT_EQ(report.rfind("dx version         : 7.33-64\r\n", 0), 0u) << report;
  // A section for every thread of the server (the kernel keeps 15 bytes of a name, the report the
  // whole) but the exception library's own, and each thread answered with its call stack,
  // functions and files named.
  for (const std::string& name : ThreadNamesOf(server.pid()))
    if (name.rfind("zubExcept", 0) != 0) {
      EXPECT_NE(report.find("\r\n\r\n" + name), std::string::npos) << name << " in\n" << report;
    }
  EXPECT_EQ(report.find(">> stack not accessible"), std::string::npos) << report;
  for (const char* frame : {"TDrovix7::Main", "service/TDrovix7.cpp", "StopSignalWatcher", "WorkerThread::Run", "base/WorkerThread.cpp"})
    EXPECT_NE(report.find(frame), std::string::npos) << frame << " in\n" << report;

  // {"Command":"Status"} is never answered: it is only broadcast. Were it answered, its reply would
  // come right before the answer to the Debug request sent after it, every time.
  int statusRightBefore = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(c.Send("{\"Command\":\"Status\"}"));
    ASSERT_TRUE(c.Send("{\"Command\":\"Debug\"}"));
    std::vector<std::string> seen;
    ASSERT_FALSE(WaitFor(c, "Debug", 60000, &seen).empty());
    if (seen.size() >= 2 && CommandOf(seen[seen.size() - 2]) == "Status") ++statusRightBefore;
  }
  EXPECT_LT(statusRightBefore, 3);

  // A request of 10,000 bytes arrives whole.
  std::string big = "{\"Command\":\"Debug\",\"Pad\":\"";
  big += std::string(10000 - big.size() - 2, 'p') + "\"}";
  ASSERT_EQ(big.size(), 10000u);
  ASSERT_TRUE(c.Send(big));
  EXPECT_FALSE(WaitFor(c, "Debug").empty());

  // The admin timer keeps the status coming.
  EXPECT_FALSE(WaitFor(c, "Status", 60000).empty());

  EXPECT_EQ(server.Stop(), 0) << server.Stderr();
  EXPECT_NE(::lstat(PipeFile(root).c_str(), &st), 0) << "the socket file outlives the server";
  EXPECT_TRUE(c.WaitClosed(30000));
  EXPECT_EQ(server.Stderr().find("Named Pipe"), std::string::npos) << server.Stderr();
}

TEST(PipeService, ABrokenMessageDropsOnlyItsSender) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  ASSERT_TRUE(server.Start({"ManualStart"})) << server.Stderr();
  PipeClient good;
  ASSERT_TRUE(Connect(good));

  const std::string bad[] = {
      platform::PipeFrameHeader(0x80000000u) + "{\"Command\":\"Debug\"}",  // a 2 GiB length prefix
      platform::PipeFrameHeader(platform::kPipeMessageLimit + 1),
      platform::PipeFrame("Debug"),
      platform::PipeFrame("{\"Command\":\"Debug\""),
      platform::PipeFrame("{\"Command\":\"Deb\xFF\xFEug\"}"),
  };
  for (const std::string& bytes : bad) {
    PipeClient c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.SendRaw(bytes));
    EXPECT_TRUE(c.WaitClosed(60000)) << bytes.substr(4);
    // The others are served as before.
    ASSERT_TRUE(good.Send("{\"Command\":\"Debug\"}"));
    EXPECT_FALSE(WaitFor(good, "Debug").empty());
  }
  EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}

TEST(PipeService, ALiveServerKeepsThePipeAndAStaleFileNeverBlocksTheNext) {
  TempMachineRoot root;
  // A socket file left by a server that died without removing it.
  ASSERT_EQ(std::system(("mkdir -p '" + root.Path("run/cardhall") + "'").c_str()), 0);
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, PipeFile(root).c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  ServerProcess first(root.path());
  ASSERT_TRUE(first.Start({"ManualStart"})) << first.Stderr();
  PipeClient c;
  ASSERT_TRUE(Connect(c));
  struct stat before{};
  ASSERT_EQ(::lstat(PipeFile(root).c_str(), &before), 0);

  // A second server on the same machine root (with a data folder of its own, which one server holds
  // at a time) runs, but without the pipe, and says why.
  ServerProcess second(root.path());
  second.SetRegistryValue("DataFolder", root.Path("second-data/"));
  ASSERT_TRUE(second.Start({"ManualStart"})) << second.Stderr();
  // The log reaches standard error through its writer thread, a moment after the start.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (second.Stderr().find("is taken") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(second.Stderr().find("Named Pipe server could not be started"), std::string::npos) << second.Stderr();
  EXPECT_NE(second.Stderr().find("The pipe Drovix7Pipe is taken"), std::string::npos) << second.Stderr();
  struct stat after{};
  ASSERT_EQ(::lstat(PipeFile(root).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // The first keeps serving its client and new ones, also once the second has gone.
  ASSERT_TRUE(c.Send("{\"Command\":\"Debug\"}"));
  EXPECT_FALSE(WaitFor(c, "Debug").empty());
  EXPECT_EQ(second.Stop(), 0) << second.Stderr();
  PipeClient d;
  ASSERT_TRUE(Connect(d));
  ASSERT_TRUE(d.Send("{\"Command\":\"Debug\"}"));
  EXPECT_FALSE(WaitFor(d, "Debug").empty());
  ASSERT_TRUE(c.Send("{\"Command\":\"Debug\"}"));
  EXPECT_FALSE(WaitFor(c, "Debug").empty());
  EXPECT_EQ(first.Stop(), 0) << first.Stderr();
  EXPECT_EQ(first.Stderr().find("Named Pipe"), std::string::npos) << first.Stderr();
  struct stat gone{};
  EXPECT_NE(::lstat(PipeFile(root).c_str(), &gone), 0);
}

TEST(PipeService, OnlineTheStatusCarriesTheUpTimeAndTheReportNamesEveryThread) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"}, {"SiteName", "Test room"}, {"KeepAlive", "Yes"}});
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_TRUE(server.WaitGameServerOnline()) << server.Stderr();
  // Under load: connections served and closed (their threads park), connections kept alive (they
  // wait in the loop, their threads park or lead), WebSocket sessions handed to the loop.
  std::vector<std::unique_ptr<TestNetClient>> kept;
  std::vector<std::unique_ptr<TestWsClient>> sessions;
  for (int i = 0; i < 6; ++i) {
    TestNetClient once;
    ASSERT_TRUE(once.Connect(server.Port("HTTPPort")));
    TestHttpResponse r;
    EXPECT_TRUE(once.Exchange("GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000));
    kept.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(kept.back()->Connect(server.Port("HTTPPort")));
    EXPECT_TRUE(kept.back()->Exchange("GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 30000));
    sessions.push_back(std::make_unique<TestWsClient>());
    ASSERT_TRUE(sessions.back()->Connect(server.Port("WSPort"), false));
    ASSERT_TRUE(sessions.back()->SendText(ClientPacket("Session", "", 1, {{"PC", "00000000"}, {"Version", "7.33"}, {"SitePassword", ""}})));
    EXPECT_FALSE(sessions.back()->ReadText(30000).empty());
  }
  PipeClient c;
  ASSERT_TRUE(Connect(c));
  const std::string status = WaitFor(c, "Status", 60000);
  ASSERT_FALSE(status.empty()) << server.Stderr();
  TPacket p = ParseJsonObject(status);
  EXPECT_EQ(p.Value("Running"), "Yes") << status;
  EXPECT_EQ(p.Value("UpTime"), "0 days  0 hrs  0 mins") << status;

  ASSERT_TRUE(c.Send("{\"Command\":\"Debug\"}"));
  const std::string debug = WaitFor(c, "Debug");
  ASSERT_FALSE(debug.empty());
  const std::string report = ParseJsonObject(debug).Value("Report");
  // The version line stands in the header's column.
  EXPECT_EQ(report.rfind("dx version         : 7.33-64\r\ndate/time          : ", 0), 0u) << report;
  // Every thread of the process has its section under its full name: none as a bare id.
  EXPECT_EQ(report.find("\r\n\r\nthread $"), std::string::npos) << report;
  for (const char* name : {"DX_Service ($", "DX_Log ($", "DX_GUI ($", "DX_AdminTimer ($", "DX_Signals ($",
                           "DX_PipeListener ($", "DX_Pipe (1) ($", "HTTP Listening #1 ($", "WS Listening #1 ($"})
    EXPECT_NE(report.find(std::string("\r\n\r\n") + name), std::string::npos) << name << " in " << report;
  char pid[16];
  std::snprintf(pid, sizeof pid, "$%x", static_cast<unsigned>(server.pid()));
  EXPECT_NE(report.find("\r\n\r\nDX_Service (" + std::string(pid) + "):\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nprocess id         : " + std::string(pid) + "\r\n"), std::string::npos) << report;

  EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}

}  // namespace
