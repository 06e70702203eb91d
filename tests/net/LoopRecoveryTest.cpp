// An exception that leaves a web listener's thread or its connection loop's in the real server (an
// epoll_wait that throws, preloaded into it) is reported, and the thread serves on: each of the four
// listeners answers again, on new connections and on one that waited in the loop meanwhile, keeps
// its accept threads, and the server stops as usual. A loop that throws at every turn backs off
// (its first few exceptions reported, then one line in the error log), serves again once the
// throws stop, and a stop ends it at SIGTERM even while it throws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestCertificate.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"
#include "support/Waits.h"

namespace {

// Threads of a process whose system name begins so.
size_t ThreadsNamed(pid_t pid, const std::string& prefix) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task/", ec))
    if (ReadFileBytes(entry.path().string() + "/comm").rfind(prefix, 0) == 0) ++n;
  return n;
}

// A connection of its own to a listener: kept alive for HTTP requests ("GET /admin", answered
// 200), or a WebSocket session (its first packet answered by the session's, then the site's news
// asked for). Each Exchange after the first finds the connection parked in the loop.
class Contact {
 public:
  Contact(uint16_t port, bool tls, bool ws) : ws_(ws) {
    if (ws_)
      opened_ = socket_.Connect(port, tls);
    else
      opened_ = http_.Connect(port) && (!tls || http_.StartTls());
  }
  bool Opened() const { return opened_; }
  // True when the answer came within waitMs.
  bool Exchange(int waitMs = 20000) {
    if (!ws_) {
      TestHttpResponse r;
      return http_.Exchange("GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, waitMs) && r.Status == 200;
    }
    const bool first = id_.empty();
    if (first) {
      if (!socket_.SendText(ClientPacket("Session", "", ++pnum_, {{"PC", "00000000"}, {"Version", "7.33"}, {"SitePassword", ""}})))
        return false;
    } else if (!socket_.SendText(ClientPacket("News", id_, ++pnum_))) {
      return false;
    }
    // What an earlier answer sent besides is read past.
    const std::string awaited = first ? R"({"Command":"Session",)" : R"({"Command":"News","Text":"Back again"})";
    for (std::string text = socket_.ReadText(waitMs); !text.empty(); text = socket_.ReadText(waitMs)) {
      if (text.rfind(awaited, 0) != 0) continue;
      if (first) {
        const size_t at = text.find(R"("ID":")");
        if (at == std::string::npos) return false;
        id_ = text.substr(at + 6, text.find('"', at + 6) - at - 6);
      }
      return true;
    }
    return false;
  }

 private:
  bool ws_;
  bool opened_ = false;
  TestNetClient http_;
  TestWsClient socket_;
  std::string id_;
  int64_t pnum_ = 0;
};

}  // namespace

TEST(LoopRecovery, EveryListenerAndConnectionLoopServesOnAfterAnExceptionIsReported) {
  struct Case {
    const char* name;  // the listener's, as its threads are named
    const char* port;
    bool tls, ws;
  } cases[] = {
      {"HTTP", "HTTPPort", false, false},
      {"HTTPS", "HTTPSPort", true, false},
      {"WS", "WSPort", false, true},
      {"WSS", "WSSPort", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachineRoot root;
    TempDir program, certs;
    // A copy of the server of its own: its bugreport.txt lies beside it.
    const std::string binary = program.Path("cardhall");
    std::error_code linked;
    std::filesystem::create_hard_link(CARDHALL_BINARY, binary, linked);
    if (linked) std::filesystem::copy_file(CARDHALL_BINARY, binary);
    const TestCertificate cert = TestCertificate::SelfSigned(certs.path());
    ServerProcess server(root.path());
    server.SetBinary(binary);
    server.SetRegistryValue("SSL", "Yes");
    server.SetRegistryValue("SSLKey", cert.KeyFile);
    server.SetRegistryValue("SSLCert", cert.CertFile);
    server.SetRegistryValue("SSLPassword", "");
    PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"},
                                                      {"SiteName", "Test room"},
                                                      {"KeepAlive", "Yes"},
                                                      {"AllowLurkers", "Yes"},
                                                      {"SiteNews", "Back again"}});
    // The loop throws at its first wait, an accept thread at its wait after the first arrival,
    // and (once) a connection thread that leads after its connection.
    const std::string loop = std::string(c.name) + " Loop", listening = std::string(c.name) + " Listening";
    server.SetEnv("LD_PRELOAD", CARDHALL_EPOLL_THROW_LIBRARY);
    server.SetEnv("CARDHALL_TEST_EPOLL_THROW", loop + "|" + listening + "|Parked");
    const std::string thrown = program.Path("thrown.txt");
    server.SetEnv("CARDHALL_TEST_EPOLL_THROWN", thrown);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // Each report says where it went on standard error once it is written. The file keeps the
    // newest ones only (about 100 kB), so the loop's is read while it is the only one.
    const auto reports = [&] {
      const std::string errors = server.Stderr();
      size_t n = 0;
      for (size_t at = errors.find("An exception was reported in "); at != std::string::npos;
           at = errors.find("An exception was reported in ", at + 1))
        ++n;
      return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return reports() >= 1; }, 60000)) << server.Stderr();
    EXPECT_NE(ReadFileBytes(program.Path("bugreport.txt")).find("epoll_wait failed in " + loop), std::string::npos);
    const size_t acceptThreads = ThreadsNamed(server.pid(), listening);
    ASSERT_GT(acceptThreads, 0u);
    ASSERT_TRUE(server.WaitGameServerOnline()) << server.Stderr();
    const uint16_t port = server.Port(c.port);

    Contact first(port, c.tls, c.ws);
    ASSERT_TRUE(first.Opened());
    EXPECT_TRUE(first.Exchange());
    // The connection waits in the loop while the thread that leads after it throws; it asks again
    // as soon as the throw came, not once the reports are written: a kept-alive HTTP connection is
    // closed after 15 s without a request, and on a loaded machine the reports take longer. Its
    // answer may wait for the thread's report.
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(thrown).find("Parked") != std::string::npos; }, 60000))
        << ReadFileBytes(thrown);
    EXPECT_TRUE(first.Exchange(120000));
    // The accept thread's, at its wait after the first arrival, and the leader's.
    EXPECT_TRUE(WaitUntil([&] { return reports() >= 3; }, 60000)) << server.Stderr();
    EXPECT_NE(ReadFileBytes(program.Path("bugreport.txt")).find("epoll_wait failed in "), std::string::npos);

    // After the reports: new connections, each asking twice (the second from the loop).
    for (int i = 0; i < 3; ++i) {
      Contact next(port, c.tls, c.ws);
      ASSERT_TRUE(next.Opened());
      EXPECT_TRUE(next.Exchange());
      EXPECT_TRUE(next.Exchange());
    }
    // A connection thread the accept thread has just started bears its name for a moment.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsNamed(server.pid(), listening) == acceptThreads; }, 60000))
        << ThreadsNamed(server.pid(), listening) << " threads named " << listening;
    EXPECT_EQ(0, server.Stop()) << server.Stderr();
  }
}

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

size_t LogLinesWith(const std::string& path, const std::string& what) {
  size_t n = 0;
  for (const std::string& line : ReadLogFile(path).Lines) n += line.find(what) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace

TEST(LoopRecovery, ALoopThatThrowsAgainAndAgainBacksOffServesOnAndStops) {
  // Throws that pass (forty of them, as a shortage that ends) and throws that never end.
  for (const long long throws : {40LL, -1LL}) {
    SCOPED_TRACE(throws);
    TempMachineRoot root;
    TempDir program;
    const std::string binary = program.Path("cardhall");
    std::error_code linked;
    std::filesystem::create_hard_link(CARDHALL_BINARY, binary, linked);
    if (linked) std::filesystem::copy_file(CARDHALL_BINARY, binary);
    ServerProcess server(root.path());
    server.SetBinary(binary);
    PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"}, {"SiteName", "Test room"}, {"KeepAlive", "Yes"}});
    server.SetEnv("LD_PRELOAD", CARDHALL_EPOLL_THROW_LIBRARY);
    server.SetEnv("CARDHALL_TEST_EPOLL_THROW_AGAIN", "HTTP Loop:" + std::to_string(throws));
    const std::string thrown = program.Path("thrown.txt");
    server.SetEnv("CARDHALL_TEST_EPOLL_THROWN", thrown);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const std::string errorLog = LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText());
    const std::string backOff = "The thread HTTP Loop throws again and again (4 exceptions in a row, the last: "
                                "epoll_wait failed in HTTP Loop)";
    ASSERT_TRUE(WaitForLogLine(errorLog, backOff, 60000)) << server.Stderr();
    ASSERT_TRUE(server.WaitGameServerOnline()) << server.Stderr();
    // A new connection's first request is served meanwhile (its own thread serves it).
    Contact contact(server.Port("HTTPPort"), false, false);
    ASSERT_TRUE(contact.Opened());
    EXPECT_TRUE(contact.Exchange());
    if (throws > 0) {
      // Once the throws stop, the loop serves the connection that waited in it.
      ASSERT_TRUE(WaitUntil([&] { return Occurrences(ReadFileBytes(thrown), "\n") >= static_cast<size_t>(throws); }, 60000))
          << ReadFileBytes(thrown);
      EXPECT_TRUE(contact.Exchange(60000));
    }
    // Reported only the first three times; the error log says so once, and once the streak is over
    // (a run lasted, or the stop ended the loop) how long it was.
    EXPECT_EQ(Occurrences(server.Stderr(), "An exception was reported in "), 3u) << server.Stderr();
    EXPECT_EQ(LogLinesWith(errorLog, "throws again and again"), 1u);
    EXPECT_EQ(0, server.Stop()) << server.Stderr();
    const size_t thrownCount = Occurrences(ReadFileBytes(thrown), "\n");
    EXPECT_EQ(LogLinesWith(errorLog, "The thread HTTP Loop had thrown " + std::to_string(thrownCount) +
                                         " exceptions in a row, the last " + std::to_string(thrownCount - 3) +
                                         " of them not reported"),
              1u)
        << ReadFileBytes(errorLog);
  }
}
