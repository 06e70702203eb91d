// The periodic threads of the real server, with short intervals: which threads run when, the
// traffic line, a failing timer pass, the connection sweep, the expiry of hand histories at the
// change of date (the server's clock moved by its offset), and the directory listing as the
// directory service receives it.
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "support/FormPostServer.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/Waits.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A server of the test's own, online unless told otherwise.
class Server {
 public:
  Server() : process_(root_.path()) {}
  bool Start(Settings settings, const std::vector<std::string>& args = {}) {
    settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(DataFolder(), settings);
    return process_.Start(args);
  }
  std::string DataFolder() const { return process_.DefaultDataFolder(); }
  ServerProcess& Process() { return process_; }
  std::string Log(const std::string& kind) const { return LogFilePath(DataFolder(), kind, TodayText()); }
  bool HasThread(const std::string& name) { return ThreadNamesOf(process_.pid()).count(name) > 0; }

 private:
  TempMachineRoot root_;
  ServerProcess process_;
};

TEST(PeriodicThreadsBinary, TheConsoleThreadsRunAlwaysAndTheTimerOnlyOnline) {
  Server offline;
  ASSERT_TRUE(offline.Start({{"AutoStart", "Yes"}}, {"ManualStart"})) << offline.Process().Stderr();
  EXPECT_TRUE(WaitUntil([&] { return offline.HasThread("DX_GUI") && offline.HasThread("DX_AdminTimer"); }));
  EXPECT_FALSE(offline.HasThread("DX_Timer"));
  EXPECT_EQ(offline.Process().Stop(), 0);

  Server online;
  ASSERT_TRUE(online.Start({{"AutoStart", "Yes"}})) << online.Process().Stderr();
  EXPECT_TRUE(WaitUntil([&] {
    return online.HasThread("DX_GUI") && online.HasThread("DX_AdminTimer") && online.HasThread("DX_Timer");
  }));
  EXPECT_EQ(online.Process().Stop(), 0);
}

TEST(PeriodicThreadsBinary, AFailingTimerPassIsLoggedAndTheTrafficLinesGoOn) {
  Server server;
  server.Process().SetEnv("CARDHALL_TIMER_FAULTS", "1");
  ASSERT_TRUE(server.Start({{"AutoStart", "Yes"}, {"TrafficInterval", "1"}})) << server.Process().Stderr();
  EXPECT_TRUE(WaitForLogLine(server.Log("ErrorLog"), "TimerThread error: Injected timer fault", 30000));
  EXPECT_TRUE(WaitForLogLine(server.Log("ErrorLog"), "TimerThread stack trace 7.33: ", 30000));
  EXPECT_TRUE(WaitForLogLine(server.Log("EventLog"), "Traffic - Seconds: 1, Bytes in: ", 30000));
  EXPECT_EQ(server.Process().Stop(), 0);
  // The stack trace begins where the fault was thrown, with the function, its file and line, and
  // goes down through the worker's loop.
  std::string trace;
  for (const std::string& l : ReadLogFile(server.Log("ErrorLog")).Lines)
    if (l.find("TimerThread stack trace 7.33: ") != std::string::npos) trace = l;
  const std::regex first(R"(stack trace 7\.33: TTimerThread::Execute\(\).* at service/TTimerThread\.cpp:[0-9]+ \(cardhall\) - )");
  EXPECT_TRUE(std::regex_search(trace, first)) << trace;
  EXPECT_TRUE(std::regex_search(trace, std::regex(R"( - WorkerThread::Run\(\) at base/WorkerThread\.cpp:[0-9]+ \(cardhall\) - )")))
      << trace;
  // The line after the failure, not only before it: the loop went on.
  const LogFileContents events = ReadLogFile(server.Log("EventLog"));
  int traffic = 0;
  for (const std::string& l : events.Lines) traffic += l.find("Traffic - Seconds: 1,") != std::string::npos;
  EXPECT_GE(traffic, 1);
}

// The periodic clock sixty times faster: the 60-second sweep runs every second and the two idle
// minutes of ConnectionSweep pass in two.
TEST(PeriodicThreadsBinary, AnIdleConnectionIsSweptAndCounted) {
  Server server;
  server.Process().SetEnv("CARDHALL_TIMER_SPEED", "60");
  ASSERT_TRUE(server.Start({{"AutoStart", "Yes"}, {"ConnectionSweep", "2"}, {"KeepAlive", "Yes"}}))
      << server.Process().Stderr();
  TestNetClient idle;
  ASSERT_TRUE(idle.Connect(server.Process().Port("HTTPPort")));
  ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  TestHttpResponse first;
  ASSERT_TRUE(idle.ReadResponse(&first, 30000));
  EXPECT_EQ(first.Status, 200);
  EXPECT_TRUE(WaitForLogLine(server.Log("EventLog"), "HTTP port sweeps: 1", 60000));
  EXPECT_TRUE(idle.WaitClosed(30000)) << "the swept connection is closed";
  EXPECT_EQ(server.Process().Stop(), 0);
}

// The server's clock is put shortly before midnight through its offset; the first check of the
// new date deletes the hand histories that have just become older than HistoryDays.
TEST(PeriodicThreadsBinary, HandHistoriesExpireAtTheChangeOfDate) {
  // An offset that puts the local time at 23:59:35 now.
  const double realNow = UtcDateTimeToUnix(UtcNowDateTime()) - ClockOffset();
  TDateTime local = UnixToLocalDateTime(realNow);
  const TDateTime target = std::floor(local) + (23 * 3600 + 59 * 60 + 35) / kSecondsPerDay;
  const double offset = LocalDateTimeToUnix(target) - realNow;
  const TDateTime day = std::floor(target);
  const std::string d1 = DateTimeText(10, day - 1), d2 = DateTimeText(10, day - 2), d3 = DateTimeText(10, day - 3);

  Server server;
  const std::string history = server.DataFolder() + "HandHistory/";
  std::filesystem::create_directories(history);
  // With HistoryDays 2: at the start (date D) only D-3 goes; at D+1 also D-2; D-1 stays.
  for (const std::string& d : {d1, d2, d3}) WriteFileBytes(history + "HH" + d + " Table 1.txt", "hand\r\n");
  // to_chars, not printf: the tests run under a locale whose decimal mark is a comma.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, offset, std::chars_format::fixed, 3);
  server.Process().SetEnv("CARDHALL_CLOCK_OFFSET", std::string(text, written.ptr));
  server.Process().SetEnv("CARDHALL_TIMER_SPEED", "10");
  ASSERT_TRUE(server.Start({{"AutoStart", "Yes"}, {"HistoryDays", "2"}})) << server.Process().Stderr();
  const std::string eventLog = server.DataFolder() + "Logs/EventLog" + DateTimeText(10, day) + ".txt";
  ASSERT_TRUE(WaitForLogLine(eventLog, "Game server started", 30000));
  EXPECT_FALSE(PathExists(history + "HH" + d3 + " Table 1.txt")) << "expired at the start";
  const double serverNow = UtcDateTimeToUnix(UtcNowDateTime()) - ClockOffset() + offset;
  if (std::floor(UnixToLocalDateTime(serverNow)) != day)
    GTEST_SKIP() << "the server took until after midnight to start";
  ASSERT_TRUE(PathExists(history + "HH" + d2 + " Table 1.txt"));

  EXPECT_TRUE(WaitUntil([&] { return !PathExists(history + "HH" + d2 + " Table 1.txt"); }, 90000))
      << "not deleted at the change of date";
  EXPECT_TRUE(PathExists(history + "HH" + d1 + " Table 1.txt"));
  EXPECT_EQ(server.Process().Stop(), 0);
}

std::vector<std::pair<std::string, std::string>> Fields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    std::string field = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = field.find('=');
    fields.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

TEST(PeriodicThreadsBinary, TheDirectoryServiceReceivesTheListingAndItsWithdrawal) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOk";
  FormPostServer directory({ok});
  Server server;
  server.Process().SetEnv("CARDHALL_DIRECTORY_URL", directory.Url());
  ASSERT_TRUE(server.Start({{"AutoStart", "Yes"},
                            {"DirListing", "Yes"},
                            {"InternetURL", "203.0.113.5"},
                            {"SiteDescription", "Friendly games & more"},
                            {"MaxSessions", "40"}}))
      << server.Process().Stderr();
  ASSERT_TRUE(directory.WaitFor(1));
  const FormPostServer::Request post = directory.Requests()[0];
  EXPECT_EQ(post.Line(), "POST /poker.php HTTP/1.1");
  EXPECT_EQ(post.Header("User-Agent"), "Mozilla/5.0 (compatible; DX Server)");
  const auto fields = Fields(post.Body);
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Command", "URL", "TType", "Log", "Max", "PW", "Server", "SiteInfo",
                                             "SiteName", "Status", "URLEnc", "URLSalt", "URLCRC", "Version"}))
      << post.Body;
  if (fields.size() == 14) {
    EXPECT_EQ(fields[0].second, "SetServer");
    EXPECT_EQ(fields[1].second.rfind("http://203.0.113.5", 0), 0u) << fields[1].second;
    EXPECT_EQ(fields[2].second, "");
    EXPECT_EQ(fields[3].second, "0");
    EXPECT_EQ(fields[4].second, "40");
    EXPECT_EQ(fields[5].second, "No");
    EXPECT_EQ(fields[6].second, "7.33");
    EXPECT_EQ(fields[7].second, "Friendly%20games%20%26%20more");
    EXPECT_EQ(fields[8].second, "Test%20room");
    EXPECT_EQ(fields[9].second, "Online");
    EXPECT_EQ(fields[13].second, "7.33");
  }
  EXPECT_TRUE(WaitForLogLine(server.Log("EventLog"), "Update 127.0.0.1", 30000));

  // The service stop takes the game server offline, which withdraws the listing.
  EXPECT_EQ(server.Process().Stop(), 0);
  // The process has ended: a second post can only be one it sent before it ended (however long
  // this test's own listener takes to read it on a loaded machine).
  ASSERT_TRUE(directory.WaitFor(2)) << "withdrawn before the service ended";
  const auto withdrawal = Fields(directory.Requests()[1].Body);
  ASSERT_EQ(withdrawal.size(), 4u) << directory.Requests()[1].Body;
  EXPECT_EQ(withdrawal[0], (std::pair<std::string, std::string>{"Command", "SetServer"}));
  EXPECT_EQ(withdrawal[2], (std::pair<std::string, std::string>{"Status", "Offline"}));
  EXPECT_EQ(withdrawal[3], (std::pair<std::string, std::string>{"Version", "7.33"}));
}

}  // namespace
