// The status report's figures and texts, and the pipe's one request, in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "base/Json.h"
#include "net/TPipeServer.h"
#include "platform/MessageQueue.h"
#include "platform/PipeClient.h"
#include "service/NamedPipeEvents.h"
#include "service/StatusReport.h"
#include "sessions/TPlayerSession.h"
#include "settings/TGlobalVar.h"
#include "support/TempMachineRoot.h"

namespace {

using platform::PipeClient;
using Received = PipeClient::ReceiveResult;

// Whole units only: the rest below a minute is dropped, so 86400 + 3600 + 60 + 59 seconds still
// reads "1 day  1 hr  1 min". The singular stands for exactly 1, the plural for 0 as well, and a
// negative count reads as zero.
TEST(StatusReport, UpTimeTextCountsDaysHoursAndMinutes) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 days  0 hrs  0 mins"},
      {59, "0 days  0 hrs  0 mins"},
      {60, "0 days  0 hrs  1 min"},
      {86400 + 3600 + 60, "1 day  1 hr  1 min"},
      {86400 + 3600 + 60 + 59, "1 day  1 hr  1 min"},
      {2 * 86400, "2 days  0 hrs  0 mins"},
      {23 * 3600 + 59 * 60, "0 days  23 hrs  59 mins"},
      {2 * 3600 + 2 * 60, "0 days  2 hrs  2 mins"},
      {400 * 86400 + 7200, "400 days  2 hrs  0 mins"},
      {-5, "0 days  0 hrs  0 mins"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpTimeText(c.seconds), c.text) << c.seconds;
}

TEST(StatusReport, UpTimeSecondsNeverGoBackwards) {
  // A quarter day is exact in binary, so the start can be compared with plain equality below.
  const TDateTime start = 46000.25;  // a day count, UTC
  struct Case {
    double daysLater;
    int64_t seconds;
  };
  // At a day count near 46000 a double is exact to somewhat under a microsecond, so start plus one
  // second may land just below the whole second. The result must still be 1, while half a second
  // must stay 0: neither bare truncation nor rounding to the nearest second would do for both.
  const Case cases[] = {
      {0, 0},
      {1.0 / 86400, 1},
      {(86400.0 + 3600 + 60) / 86400, 90060},
      {2.0, 172800},
      {0.5 / 86400, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, because UpTimeSeconds takes the start by reference and may move
    // it.
    TDateTime base = start;
    EXPECT_EQ(UpTimeSeconds(start + c.daysLater, base), c.seconds) << c.daysLater;
    EXPECT_EQ(base, start);
  }
  // The clock went back an hour: the start moves to now and counts from there.
  TDateTime base = start;
  EXPECT_EQ(UpTimeSeconds(start - 1.0 / 24, base), 0);
  EXPECT_EQ(base, start - 1.0 / 24);
  // Counted from the old start this would be 120 - 3600 = -3480 seconds, so 120 shows that the
  // moved start is the one in use.
  EXPECT_EQ(UpTimeSeconds(start - 1.0 / 24 + 120.0 / 86400, base), 120);
}

// GlobalVar is shared by the whole test process. The figures these tests set by hand are put back
// after each one, so that none depends on which ran before it.
class StatusMessageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GlobalVar->SetRunning(false);
    GlobalVar->SetMemory(0);
    GlobalVar->SetThreads(0);
    GlobalVar->SetCPUPercent(0);
    GlobalVar->SetUpTime("");
  }
};

TEST_F(StatusMessageTest, FieldsInOrderWithOneDecimalWhateverTheLocale) {
  GlobalVar->SetRunning(false);
  GlobalVar->SetMemory(123456);
  GlobalVar->SetThreads(17);
  GlobalVar->SetCPUPercent(12.5);
  GlobalVar->SetUpTime("");
  // The whole text is compared, which fixes the order of the fields and that Memory, Threads and
  // CPU are bare numbers while Running and UpTime are quoted.
  const std::string offline = "{\"Command\":\"Status\",\"Running\":\"No\",\"Memory\":123456,\"Threads\":17,"
                              "\"CPU\":12.5,\"UpTime\":\"\"}";
  EXPECT_EQ(StatusMessage(), offline);

  struct Case {
    double cpu;
    const char* text;
  };
  // One decimal is kept even for whole numbers, and rounding may carry: 99.96 becomes 100.0 and
  // 0.06 becomes 0.1.
  const Case cases[] = {{0, "0.0"}, {100, "100.0"}, {3.14159, "3.1"}, {0.06, "0.1"}, {99.96, "100.0"}};
  for (const Case& c : cases) {
    GlobalVar->SetCPUPercent(c.cpu);
    EXPECT_EQ(ParseJsonObject(StatusMessage()).Value("CPU"), c.text);
  }

  GlobalVar->SetRunning(true);
  // 1.25 is exact in binary and so a true tie between 1.2 and 1.3; the even digit is expected,
  // 1.2.
  GlobalVar->SetCPUPercent(1.25);
  GlobalVar->SetUpTime("1 day  1 hr  1 min");
  const std::string online = "{\"Command\":\"Status\",\"Running\":\"Yes\",\"Memory\":123456,\"Threads\":17,"
                             "\"CPU\":1.2,\"UpTime\":\"1 day  1 hr  1 min\"}";
  EXPECT_EQ(StatusMessage(), online);
  // A locale with a decimal comma changes nothing.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // The locale's name is spelled differently between systems. Where neither spelling is installed,
  // setlocale returns null, changes nothing and this check is passed over.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8")) {
    EXPECT_EQ(StatusMessage(), online);
    // The locale belongs to the process, so leaving it set would reach the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
  }
  EXPECT_TRUE(IsJsonObject(online));
}

TEST_F(StatusMessageTest, ARefreshFillsTheFiguresAndLeavesTheUpTimeEmptyOffline) {
  GlobalVar->SetRunning(false);
  GlobalVar->SetUpTime("stale");
  RefreshStatus();
  // These are live figures of the test process, so only their bounds can be checked.
  EXPECT_GT(GlobalVar->Memory(), 0u);
  EXPECT_GE(GlobalVar->Threads(), 1);
  EXPECT_GE(GlobalVar->CPUPercent(), 0.0);
  EXPECT_LE(GlobalVar->CPUPercent(), 100.0);
  // The refresh has to replace "stale" by an empty text, since Running is off.
  EXPECT_EQ(GlobalVar->UpTime(), "");
  EXPECT_EQ(GlobalVar->FilledSeats(), 0);
  EXPECT_EQ(GlobalVar->RunningRing(), 0);
  EXPECT_EQ(GlobalVar->RunningTrny(), 0);
}

TEST_F(StatusMessageTest, LoginsCountsTheSessionsWithALoggedInPlayer) {
  auto add = [](const std::string& id, const std::string& player) {
    auto* session = new TPlayerSession(nullptr, id, "10.0.0.1", "");
    session->SetPlayer(player);
    PlayerSessions->AddKeyObject(id, session);
  };
  add("00000001", "Alice");
  add("00000002", "");  // a lurker
  add("00000003", "Bob");
  RefreshStatus();
  EXPECT_EQ(GlobalVar->Logins(), 2);
  // Emptying the shared list leaves no session to later tests; the next refresh counts afresh, so
  // 2 becomes 0.
  PlayerSessions->Clear(true);
  RefreshStatus();
  EXPECT_EQ(GlobalVar->Logins(), 0);
}

TEST(NamedPipeEvents, TheVersionLine) {
  // The suffix is the pointer width in bits: 8 bytes give "7.33-64".
  EXPECT_EQ(NamedPipeEvents::VersionLine(), "dx version         : 7.33-" + std::to_string(sizeof(void*) * 8));
  EXPECT_EQ(NamedPipeEvents::VersionLine().substr(0, 21), "dx version         : ");
  TPacket reply = ParseJsonObject(NamedPipeEvents::DebugReply());
  EXPECT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0], "Command=Debug");
  // rfind with position 0 looks at the start only, so the report must begin with the version line
  // and a line break.
  EXPECT_EQ(reply.Value("Report").rfind(NamedPipeEvents::VersionLine() + "\r\n", 0), 0u);
}

// The server's message handler behind a pipe server in this process.
class PipeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TPipeServer>(queue_);
    server_->SetPipeName("Requests");
    // Counted before the real handler runs, so a request that gets no reply still counts as
    // handled and Answers can tell silence from delay.
    server_->OnPipeMessage = [this](TPipeServer& s, TPipeHandle p, const std::string& m) {
      ++handled_;
      NamedPipeEvents::OnPipeMessage(s, p, m);
    };
    server_->OnPipeDisconnect = [this](TPipeServer&, TPipeHandle) { ++disconnects_; };
    // The server goes active last, once its name and both callbacks are set, so no message can
    // arrive without a handler.
    server_->SetActive(true);
    ASSERT_TRUE(server_->Active()) << server_->StartError();
  }
  // Sends the request and returns every reply to it: once the server has handled it and written
  // all it queued, whatever it answered waits whole in the client's socket.
  std::vector<std::string> Answers(PipeClient& c, const std::string& request) {
    const int before = handled_;
    EXPECT_TRUE(c.Send(request));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handled_ == before && std::chrono::steady_clock::now() < deadline) queue_.ProcessMessages(20);
    // A timeout of the loop above shows up here, as a count that did not move.
    EXPECT_EQ(handled_, before + 1);
    EXPECT_TRUE(server_->WaitUntilWriteQueuesEmpty(30));
    std::vector<std::string> got;
    std::string m;
    while (c.Receive(m, 50) == Received::Message) got.push_back(m);
    return got;
  }

  TempMachineRoot root_;
  platform::MessageQueue queue_;
  // Declared after the queue it was given, so it is destroyed before it.
  std::unique_ptr<TPipeServer> server_;
  int disconnects_ = 0;
  int handled_ = 0;
};

// The field name and the command match in any case and extra fields do no harm, but "Debugger" is
// not taken for "Debug". One client sends every row, so an unanswered request must leave its
// connection open.
TEST_F(PipeRequests, OnlyDebugIsAnsweredInAnyCase) {
  PipeClient c;
  ASSERT_TRUE(c.Connect("Requests"));
  struct Case {
    std::string request;
    bool answered;
  };
  const Case cases[] = {
      {"{\"Command\":\"debug\"}", true},
      {"{\"Command\":\"DEBUG\",\"Extra\":[1,2]}", true},
      {"{\"command\":\"Debug\"}", true},
      {"{\"Command\":\"Status\"}", false},
      {"{\"Command\":\"Debugger\"}", false},
      {"{\"Command\":\"\"}", false},
      {"{\"Other\":\"Debug\"}", false},
      {"{}", false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.request);
    std::vector<std::string> got = Answers(c, cs.request);
    ASSERT_EQ(got.size(), cs.answered ? 1u : 0u);
    for (const std::string& m : got) {
      TPacket p = ParseJsonObject(m);
      EXPECT_EQ(p.Value("Command"), "Debug");
      EXPECT_EQ(p.Value("Report").rfind("dx version         : 7.33-", 0), 0u);
    }
  }
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(PipeRequests, AMessageThatIsNoJsonObjectOrNoUtf8DropsThatClientOnly) {
  PipeClient good;
  ASSERT_TRUE(good.Connect("Requests"));
  // 0xFF occurs nowhere in UTF-8, and 0xC3 needs a continuation byte where the quote stands. The
  // last row gives its length, 19 characters and the zero byte; without it the string would end
  // before the zero and be a valid request.
  const std::string bad[] = {
      "Debug",
      "{\"Command\":\"Debug\"",
      "[\"Command\",\"Debug\"]",
      "{\"Command\":\"Debug\"} trailing",
      "{\"Command\":\"Deb\xFFug\"}",
      "{\"Command\":\"\xC3\"}",
      std::string("{\"Command\":\"Debug\"}\0", 20),
  };
  int expected = 0;
  for (const std::string& request : bad) {
    SCOPED_TRACE(request);
    PipeClient c;
    ASSERT_TRUE(c.Connect("Requests"));
    ASSERT_TRUE(c.Send(request));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (disconnects_ == expected && std::chrono::steady_clock::now() < deadline) queue_.ProcessMessages(20);
    // The count runs on over the rows, so each bad message must cost exactly one connection.
    EXPECT_EQ(disconnects_, ++expected);
    EXPECT_TRUE(c.WaitClosed(30000));
    std::string m;
    EXPECT_NE(c.Receive(m, 100), Received::Message);
  }
  // The other client is answered as before.
  std::vector<std::string> got = Answers(good, "{\"Command\":\"Debug\"}");
  EXPECT_EQ(got.size(), 1u);
  // Seven clients were dropped; the one connected before them is left.
  EXPECT_EQ(server_->ClientCount(), 1);
}

}  // namespace
