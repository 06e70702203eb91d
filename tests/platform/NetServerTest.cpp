#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/HttpServer.h"
#include "platform/NetError.h"
#include "platform/TcpServer.h"
#include "platform/ThreadName.h"
#include "support/TestNetClient.h"

using namespace platform;

namespace {

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// An HTTP server on 127.0.0.1 with a chosen port that echoes what it was asked.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.HeadTimeoutMs = 600;
    server.IdleTimeoutMs = 600;
    server.BodyTimeoutMs = 600;
    server.LingerMs = 200;
    server.OnCommandGet = [this](NetConnection& c, const HttpRequest& req, HttpResponse& resp) {
      ++requests;
      if (req.Document == "/throw") throw std::runtime_error("handler failed");
      if (req.Document == "/upgrade") {
        // Takes the raw connection over: echoes what follows the request, in upper case.
        resp.HandOff();
        c.Write("HTTP/1.1 101 Switching Protocols\r\n\r\n", 1000);
        std::string line = c.ReadLine(DeadlineAfter(2000), 100);
        for (char& ch : line) ch = static_cast<char>(toupper(ch));
        c.Write(line + "\n", 1000);
        return;
      }
      resp.ContentType = "text/plain";
      resp.ContentText = req.Method + " " + req.Document + " " + req.Query + " " + req.Body + " " + c.PeerIP();
    };
  }
  void Start() {
    server.Start();
    port = server.Listener.Ports().at(0);
  }
  HttpServer server;
  uint16_t port = 0;
  std::atomic<int> requests{0};
};

}  // namespace

TEST_F(HttpServerTest, KeepAliveHeadPostAndPipelining) {
  Start();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port));
  TestHttpResponse r;
  ASSERT_TRUE(c.Exchange("GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", &r, 2000));
  EXPECT_EQ(200, r.Status);
  EXPECT_EQ("GET /a b=1  127.0.0.1", r.Body);
  EXPECT_EQ("keep-alive", r.Header("Connection"));
  EXPECT_EQ("text/plain; charset=utf-8", r.Header("Content-Type"));
  EXPECT_FALSE(r.Header("Date").empty());

  // HEAD on the same connection: the length of the body, no body.
  ASSERT_TRUE(c.Exchange("HEAD /a HTTP/1.1\r\nHost: x\r\n\r\n", &r, 2000));
  EXPECT_EQ(std::to_string(std::string("HEAD /a   127.0.0.1").size()), r.Header("Content-Length"));

  // A POST whose client waits for "100 Continue", then two pipelined requests in one write.
  ASSERT_TRUE(c.Send("POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", c.ReadFor(300));
  ASSERT_TRUE(c.Exchange("hello", &r, 2000));
  EXPECT_EQ("POST /p  hello 127.0.0.1", r.Body);
  ASSERT_TRUE(c.Exchange("GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", &r, 2000));
  EXPECT_EQ("GET /1   127.0.0.1", r.Body);
  ASSERT_TRUE(c.ReadResponse(&r, 2000));
  EXPECT_EQ("GET /2   127.0.0.1", r.Body);
  EXPECT_EQ("close", r.Header("Connection"));
  EXPECT_TRUE(c.WaitClosed(2000));
  EXPECT_EQ(5, requests.load());
}

TEST_F(HttpServerTest, KeepAliveOffClosesAfterEachAnswer) {
  server.KeepAlive = false;
  Start();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port));
  TestHttpResponse r;
  ASSERT_TRUE(c.Exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &r, 2000));
  EXPECT_EQ("close", r.Header("Connection"));
  EXPECT_TRUE(c.WaitClosed(2000));
}

// How a connection that answered and closed ends for its client: every byte read, then its end
// ("end"), or a reset ("reset": a close over input the server had not read), or nothing yet.
std::string EndAfterAnswer(TestNetClient& c, std::string* got) {
  char buf[4096];
  for (;;) {
    pollfd p{c.Fd(), POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return "still open";
    const ssize_t n = ::recv(c.Fd(), buf, sizeof buf, 0);
    if (n > 0) {
      got->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return "end";
    if (errno == EINTR) continue;
    return errno == ECONNRESET ? "reset" : std::strerror(errno);
  }
}

// A close right after an answer resets the connection when input lies unread in the socket, and a
// reset may destroy the answer on its way: the server then shuts its side and drains the input
// first. It closes at once only when nothing more can come: the client asked for the close and
// the last read took everything it had sent.
TEST_F(HttpServerTest, AnAnswerBeforeACloseIsNeverLostToAResetOverUnreadInput) {
  server.LingerMs = 20000;  // the drains below end with the client's close, never by this
  std::atomic<bool> inHandler{false}, moreSent{false};
  server.OnCommandGet = [&](NetConnection&, const HttpRequest& req, HttpResponse& resp) {
    resp.ContentType = "text/plain";
    resp.ContentText = "answer to " + req.Document;
    if (req.Document != "/after-more") return;
    // The server's last read is behind it: the client sends more now, and the answer (with its
    // close) goes once those bytes wait in the server's socket.
    inHandler = true;
    for (int i = 0; i < 2000 && !moreSent.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    resp.CloseConnection = true;
  };
  Start();
  struct Case {
    const char* what;
    std::string request;
    std::string more;  // sent once the server's handler runs
    std::string answerTo;
  } cases[] = {
      {"the client asked for the close and sent nothing more", "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "", "/a"},
      {"a request pipelined behind the one that asked for the close, its rest sent after the server's read",
       "GET /after-more HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\nGET /next HT", "TP/1.1\r\nHost: x\r\n\r\n",
       "/after-more"},
      {"a keep-alive request the server closes after, the next request sent after the server's read",
       "GET /after-more HTTP/1.1\r\nHost: x\r\n\r\n", "GET /next HTTP/1.1\r\nHost: x\r\n\r\n", "/after-more"},
  };
  for (const Case& k : cases) {
    inHandler = false;
    moreSent = false;
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port)) << k.what;
    ASSERT_TRUE(c.Send(k.request)) << k.what;
    if (!k.more.empty()) {
      for (int i = 0; i < 2000 && !inHandler.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(inHandler.load()) << k.what;
      ASSERT_TRUE(c.Send(k.more)) << k.what;
      moreSent = true;
    }
    std::string got;
    // The end comes while the client keeps its own side open: at once, or as the server's half
    // of a lingering close.
    EXPECT_EQ("end", EndAfterAnswer(c, &got)) << k.what;
    EXPECT_NE(std::string::npos, got.find("\r\nConnection: close\r\n")) << k.what;
    const std::string tail = "answer to " + k.answerTo;
    EXPECT_TRUE(got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
        << k.what << ": " << got;
  }
}

TEST_F(HttpServerTest, MalformedInputGetsItsErrorAndTheConnectionEnds) {
  Start();
  struct Case {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"missing CR", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"request line of 100 KB", "GET /" + std::string(100000, 'a'), 414},
      {"header flood", "GET / HTTP/1.1\r\n" + [] {
         std::string s;
         for (int i = 0; i < 500; ++i) s += "X-" + std::to_string(i) + ": 1\r\n";
         return s;
       }(), 431},
      {"absurd length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 18446744073709551617\r\n\r\n", 413},
      {"TLS hello on a plain port", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) + std::string(200, '\x01') + "\r\n\r\n", 400},
      {"traversal", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"handler exception", "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n", 500},
  };
  for (const Case& k : cases) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port)) << k.what;
    TestHttpResponse r;
    ASSERT_TRUE(c.Exchange(k.raw, &r, 3000)) << k.what;
    EXPECT_EQ(k.status, r.Status) << k.what;
    EXPECT_EQ("close", r.Header("Connection")) << k.what;
    EXPECT_TRUE(c.WaitClosed(3000)) << k.what;
  }
}

TEST_F(HttpServerTest, SilentAndSlowClientsAreBoundedByWholeWaits) {
  Start();
  // Silent: closed without an answer once the head time-out passed.
  TestNetClient silent;
  ASSERT_TRUE(silent.Connect(port));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.WaitClosed(5000));
  EXPECT_EQ("", silent.Leftover());
  EXPECT_GE(ElapsedMs(t0), 500);

  // A byte every 100 ms keeps no per-byte clock alive: 408 after the head's whole wait.
  TestNetClient slow;
  ASSERT_TRUE(slow.Connect(port));
  std::string request = "GET /slow HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(100, 'p') + "\r\n\r\n";
  t0 = std::chrono::steady_clock::now();
  bool closed = false;
  for (char ch : request) {
    if (!slow.Send(std::string(1, ch))) break;
    if (slow.WaitClosed(100)) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed || slow.WaitClosed(3000));
  EXPECT_LT(ElapsedMs(t0), 5000);
  EXPECT_NE(std::string::npos, slow.Leftover().find("408 Request Timeout"));

  // A body that stalls halfway: 408 as well.
  TestNetClient body;
  ASSERT_TRUE(body.Connect(port));
  body.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly this");
  TestHttpResponse r;
  ASSERT_TRUE(body.ReadResponse(&r, 3000));
  EXPECT_EQ(408, r.Status);
  EXPECT_EQ(0, requests.load());
}

TEST_F(HttpServerTest, AnAnnouncedBodyLengthCostsNothingBeforeItsBytesCome) {
  // A limit far above any memory: a reader that set the body's room aside up front would fail
  // here (or take the machine's memory with a few such clients); the stalled body gets its 408.
  server.Limits.MaxBody = uint64_t{1} << 40;
  Start();
  for (int i = 0; i < 3; ++i) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port));
    c.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(uint64_t{1} << 40) + "\r\n\r\nabc");
    TestHttpResponse r;
    ASSERT_TRUE(c.ReadResponse(&r, 3000));
    EXPECT_EQ(408, r.Status);
    EXPECT_TRUE(c.WaitClosed(3000));
  }
  EXPECT_EQ(0, requests.load());
}

// The body limit is asked with the head, before any byte of the body: a larger Content-Length is
// answered 413 without waiting for the body, a body within it is read and handed on.
TEST_F(HttpServerTest, TheBodyLimitIsAskedBeforeAnyBodyByte) {
  std::vector<std::string> asked;
  std::mutex m;
  server.BodyLimit = [&](const HttpRequest& req) -> uint64_t {
    std::lock_guard<std::mutex> g(m);
    asked.push_back(req.Method + " " + req.Document + " " + std::to_string(req.Body.size()));
    return req.Document == "/form" ? 10 : 0;
  };
  Start();
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789", 200},
      {"POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n", 413},  // no body sent at all
      {"POST /other HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\n", 413},
      {"GET /other HTTP/1.1\r\nHost: x\r\n\r\n", 200},  // no body, nothing to limit
  };
  for (const Case& c : cases) {
    TestNetClient client;
    ASSERT_TRUE(client.Connect(port));
    TestHttpResponse r;
    ASSERT_TRUE(client.Exchange(c.request, &r, 10000)) << c.request;
    EXPECT_EQ(c.status, r.Status) << c.request;
    if (c.status == 200 && c.request.rfind("POST", 0) == 0) {
      EXPECT_NE(r.Body.find(" 0123456789 "), std::string::npos);
    }
  }
  std::lock_guard<std::mutex> g(m);
  EXPECT_EQ(asked, (std::vector<std::string>{"POST /form 0", "POST /form 0", "POST /other 0"}));
  EXPECT_EQ(2, requests.load());
}

TEST_F(HttpServerTest, HandOffGivesTheHandlerTheRawConnection) {
  Start();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port));
  // The bytes after the request arrive in the same write: they must reach the new owner.
  TestHttpResponse r;
  ASSERT_TRUE(c.Exchange("GET /upgrade HTTP/1.1\r\nHost: x\r\n\r\nraw bytes\n", &r, 2000));
  EXPECT_EQ(101, r.Status);
  EXPECT_EQ("RAW BYTES\n", c.ReadFor(2000));
  EXPECT_TRUE(c.WaitClosed(2000));
}

TEST_F(HttpServerTest, ConnectHandlerPeeksWithoutConsumingAndMayRefuse) {
  std::mutex m;
  std::vector<std::string> peeked;
  server.OnConnect = [&](NetConnection& c) {
    std::optional<std::string> line = c.PeekLine(DeadlineAfter(1000), 4096);
    std::lock_guard<std::mutex> lock(m);
    peeked.push_back(line.value_or("<none>"));
    if (line && line->rfind("GET /no", 0) == 0) {
      c.Write("HTTP/1.1 429 Too Many Requests\r\n\r\n", 1000);
      c.LingeringClose(500);
      return false;
    }
    return true;
  };
  std::atomic<int> disconnects{0};
  server.OnDisconnect = [&](NetConnection&) { ++disconnects; };
  Start();
  TestNetClient a;
  ASSERT_TRUE(a.Connect(port));
  // The first line comes in two pieces; the peek waits for its line feed.
  a.Send("GET /yes HT");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  a.Send("TP/1.1\r\nHost: x\r\n\r\n");
  TestHttpResponse r;
  ASSERT_TRUE(a.ReadResponse(&r, 2000));
  EXPECT_EQ("GET /yes   127.0.0.1", r.Body);

  TestNetClient b;
  ASSERT_TRUE(b.Connect(port));
  b.Send("GET /no HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(b.ReadResponse(&r, 2000));
  EXPECT_EQ(429, r.Status);
  EXPECT_TRUE(b.WaitClosed(2000));
  a.Close();
  // Both ends ran the disconnect handler: the served one and the refused one.
  for (int i = 0; i < 300 && disconnects.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(2, disconnects.load());
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ((std::vector<std::string>{"GET /yes HTTP/1.1\r", "GET /no HTTP/1.1\r"}), peeked);
}

TEST(TcpListener, DualStackPeerAddressesAndBindingThreads) {
  TcpListener listener;
  listener.Bindings = {{"", 0}};
  std::mutex m;
  std::vector<std::string> peers;
  listener.OnConnection = [&](NetConnection& c) {
    std::lock_guard<std::mutex> lock(m);
    peers.push_back(c.PeerIP());
  };
  listener.Start();
  uint16_t port = listener.Ports().at(0);
  TestNetClient c4;
  ASSERT_TRUE(c4.Connect(port, "127.0.0.2"));
  EXPECT_TRUE(c4.WaitClosed(2000));
  TestNetClient c6;
  bool haveV6 = c6.Connect(port, "", "::1");
  if (haveV6) {
    EXPECT_TRUE(c6.WaitClosed(2000));
  }
  listener.Stop();
  ASSERT_FALSE(peers.empty());
  EXPECT_EQ("127.0.0.2", peers[0]);  // never "::ffff:127.0.0.2"
  if (haveV6) {
    EXPECT_EQ("::1", peers.at(1));
  }

  // Two bindings: one accept thread each, numbered in binding order.
  TcpListener two;
  two.Bindings = {{"127.0.0.1", 0}, {"127.0.0.2", 0}};
  two.OnConnection = [](NetConnection& c) { c.Write(c.LocalIP(), 1000); };
  two.Start();
  std::vector<uint32_t> ids = two.AcceptThreadIds();
  ASSERT_EQ(2u, ids.size());
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_TRUE(platform::ThreadExists(ids[0]) && platform::ThreadExists(ids[1]));
  TestNetClient a, b;
  ASSERT_TRUE(a.Connect(two.Ports()[0], "", "127.0.0.1"));
  ASSERT_TRUE(b.Connect(two.Ports()[1], "", "127.0.0.2"));
  EXPECT_EQ("127.0.0.1", a.ReadFor(2000));
  EXPECT_EQ("127.0.0.2", b.ReadFor(2000));
  two.Stop();
  EXPECT_TRUE(two.AcceptThreadIds().empty());
}

TEST(TcpListener, APortInUseFailsWholeAndNamesTheAddress) {
  TcpListener first;
  first.Bindings = {{"127.0.0.1", 0}};
  first.Start();
  uint16_t taken = first.Ports()[0];
  uint16_t free = FreeLoopbackPort();

  TcpListener second;
  second.Bindings = {{"127.0.0.1", free}, {"127.0.0.1", taken}};
  try {
    second.Start();
    FAIL() << "bound a port in use";
  } catch (const NetError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("127.0.0.1:" + std::to_string(taken))) << e.what();
    // The system's text for the error, in whatever language the tests run.
    EXPECT_NE(std::string::npos, std::string(e.what()).find(std::strerror(EADDRINUSE))) << e.what();
  }
  EXPECT_FALSE(second.Active());
  // The binding that did succeed was let go.
  TestNetClient c;
  EXPECT_FALSE(c.Connect(free));

  TcpListener bad;
  bad.Bindings = {{"not-an-address", 0}};
  EXPECT_THROW(bad.Start(), NetError);
}

TEST(TcpListener, StopEndsBlockedConnectionsAndLeavesNoThreadOrDescriptor) {
  size_t fdsBefore = CountOpenFds();
  size_t threadsBefore = CountThreads();
  std::atomic<int> ended{0}, entered{0};
  {
    TcpServer server;
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    // A handler that would wait a minute for a line: Stop must not wait that long.
    server.OnConnect = [&](NetConnection& c) {
      ++entered;
      c.ReadLine(DeadlineAfter(60000), 100);
    };
    server.OnExecute = [](NetConnection& c) { c.ReadLine(DeadlineAfter(60000), 100); };
    server.OnDisconnect = [&](NetConnection&) { ++ended; };
    server.Start();
    std::vector<std::unique_ptr<TestNetClient>> clients;
    for (int i = 0; i < 50; ++i) {
      clients.push_back(std::make_unique<TestNetClient>());
      ASSERT_TRUE(clients.back()->Connect(server.Listener.Ports()[0]));
    }
    clients[0]->Send("one line\n");
    for (int i = 0; i < 500 && entered.load() < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(50u, server.Listener.ConnectionCount());
    auto t0 = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(ElapsedMs(t0), 5000);
    EXPECT_EQ(0u, server.Listener.ConnectionCount());
    for (auto& c : clients) EXPECT_TRUE(c->WaitClosed(1000));
  }
  EXPECT_EQ(50, ended.load());
  EXPECT_EQ(fdsBefore, CountOpenFds());
  // Every handler has returned; the threads themselves may take a moment to leave the system.
  EXPECT_TRUE(WaitForThreadCount(threadsBefore, 5000)) << CountThreads();
}

// Connection threads are kept and reused: one connection after the other runs on the same thread,
// which parks under a name of its own in between, takes a connection that waits by itself, and
// ends once it has been idle for IdleThreadMs.
TEST(TcpListener, ConnectionThreadsAreReusedAndTrimmedWhenIdle) {
  std::mutex m;
  std::set<uint32_t> threadIds;
  uint32_t lastId = 0;
  auto handler = [&](NetConnection& c) {
    {
      std::lock_guard<std::mutex> g(m);
      threadIds.insert(CurrentThreadId());
      lastId = CurrentThreadId();
    }
    c.Write("hi\n", 1000);
  };
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.IdleThreadMs = 600000;  // kept however slowly the test runs
  listener.OnConnection = handler;
  listener.Start();
  for (int i = 0; i < 20; ++i) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(listener.Ports()[0]));
    EXPECT_EQ("hi\n", c.ReadFor(5000, 3));
    EXPECT_TRUE(c.WaitClosed(5000));
    // The next connection only once this one has ended on the server and its thread waits again
    // (named as parked once it waits for arrivals).
    for (int w = 0; w < 1000 && listener.ConnectionCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint32_t last = 0;
    {
      std::lock_guard<std::mutex> g(m);
      last = lastId;
    }
    for (int w = 0; w < 1000 && ReadThreadName(last) != TcpListener::kParkedThreadName; ++w)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard<std::mutex> g(m);
    // One thread serves them all, unless a connection arrived in the moment its thread went back
    // to waiting (a loaded machine): never a thread per connection.
    EXPECT_LE(threadIds.size(), 2u) << "the threads are reused";
    uint32_t id = *threadIds.begin();
    for (int w = 0; w < 1000 && ReadThreadName(id) != TcpListener::kParkedThreadName; ++w)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(TcpListener::kParkedThreadName, ReadThreadName(id));
  }
  EXPECT_LE(listener.ThreadCount(), 2u);
  listener.Stop();
  EXPECT_EQ(0u, listener.ThreadCount());

  // A burst grows the pool; idle, it shrinks to nothing, and the next connection is served again.
  TcpListener trimmed;
  trimmed.Bindings = {{"127.0.0.1", 0}};
  trimmed.IdleThreadMs = 100;
  trimmed.OnConnection = handler;
  trimmed.Start();
  std::vector<std::unique_ptr<TestNetClient>> burst;
  for (int i = 0; i < 10; ++i) {
    burst.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(burst.back()->Connect(trimmed.Ports()[0]));
  }
  for (auto& c : burst) EXPECT_EQ("hi\n", c->ReadFor(10000, 3));
  burst.clear();
  for (int w = 0; w < 6000 && trimmed.ThreadCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, trimmed.ThreadCount());
  TestNetClient again;
  ASSERT_TRUE(again.Connect(trimmed.Ports()[0]));
  EXPECT_EQ("hi\n", again.ReadFor(10000, 3));
  trimmed.Stop();
  EXPECT_EQ(0u, trimmed.ThreadCount());
}

// Many short connections at once on two bindings, the way a churning load comes: every one is
// answered, on a connection thread (never an accept thread), with its own peer's address and port
// and the binding it reached, however the thread took it in (after its last connection, leading,
// or handed over by an accept thread). Then the threads go idle and end.
TEST(TcpListener, ParallelShortConnectionsAreAllAnsweredWithTheirOwnAddresses) {
  const size_t fdsBefore = CountOpenFds();
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}, {"127.0.0.2", 0}};
  listener.IdleThreadMs = 300;
  std::mutex m;
  std::set<uint32_t> servedOn;
  listener.OnConnection = [&](NetConnection& c) {
    {
      std::lock_guard<std::mutex> g(m);
      servedOn.insert(CurrentThreadId());
    }
    c.Write(c.PeerIP() + " " + std::to_string(c.PeerPort()) + " " + c.LocalIP() + " " +
                std::to_string(c.LocalPort()) + "\n",
            5000);
  };
  listener.Start();
  const std::vector<uint16_t> ports = listener.Ports();
  const std::vector<uint32_t> acceptIds = listener.AcceptThreadIds();
  constexpr int kClients = 16, kEach = 40;
  std::atomic<int> answered{0};
  std::mutex failLock;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int b = (t + i) % 2;
        const std::string local = b ? "127.0.0.2" : "127.0.0.1";
        TestNetClient c;
        std::string got;
        std::string want;
        if (c.Connect(ports[b], "", local)) {
          sockaddr_in self{};
          socklen_t len = sizeof self;
          getsockname(c.Fd(), reinterpret_cast<sockaddr*>(&self), &len);
          want = "127.0.0.1 " + std::to_string(ntohs(self.sin_port)) + " " + local + " " + std::to_string(ports[b]) + "\n";
          got = c.ReadFor(10000, want.size());
        }
        if (!want.empty() && got == want) {
          ++answered;
        } else {
          std::lock_guard<std::mutex> g(failLock);
          failures.push_back("wanted \"" + want + "\", got \"" + got + "\"");
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(kClients * kEach, answered.load());
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  {
    std::lock_guard<std::mutex> g(m);
    for (uint32_t id : acceptIds) EXPECT_EQ(0u, servedOn.count(id)) << "served on an accept thread";
    EXPECT_LT(servedOn.size(), static_cast<size_t>(kClients * kEach)) << "threads were reused";
  }
  for (int w = 0; w < 2000 && listener.ConnectionCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, listener.ConnectionCount());
  for (int w = 0; w < 2000 && listener.ThreadCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, listener.ThreadCount()) << "idle threads, leading or parked, end";
  listener.Stop();
  EXPECT_EQ(fdsBefore, CountOpenFds());
}

// The thread that leads takes the next arrival itself; what arrives while it is busy with a
// connection that lasts must not wait for it: it is served by another thread meanwhile, and so
// again once that one leads in turn. Stop then ends the busy connection too.
TEST(TcpListener, ArrivalsWhileTheLeaderIsBusyAreServedMeanwhile) {
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.IdleThreadMs = 600000;
  listener.OnConnection = [](NetConnection& c) {
    c.Write("hi\n", 1000);
    try {
      c.ReadLine(DeadlineAfter(60000), 100);  // "hold" keeps the connection (and its thread) busy
    } catch (const NetError&) {
    }
  };
  listener.Start();
  const uint16_t port = listener.Ports()[0];
  auto served = [&](TestNetClient& c) { return c.Connect(port) && c.ReadFor(5000, 3) == "hi\n"; };
  {
    // One connection that ends leaves its thread leading.
    TestNetClient first;
    ASSERT_TRUE(served(first));
    first.Send("done\n");
    EXPECT_TRUE(first.WaitClosed(5000));
    for (int w = 0; w < 1000 && listener.ConnectionCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  TestNetClient held;
  ASSERT_TRUE(served(held));  // taken by the leader, which now stays busy
  for (int round = 0; round < 3; ++round) {
    TestNetClient next;
    ASSERT_TRUE(served(next)) << "round " << round;
    next.Send("done\n");
    EXPECT_TRUE(next.WaitClosed(5000));
    for (int w = 0; w < 1000 && listener.ConnectionCount() > 1; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(held.WaitClosed(100));
  EXPECT_LE(listener.ThreadCount(), 3u);
  listener.Stop();
  EXPECT_TRUE(held.WaitClosed(5000));
  EXPECT_EQ(0u, listener.ThreadCount());
}

// On a listener that may run on one processor, only one thread takes arrivals while one serves:
// arrivals behind threads whose handlers block, one waiting for its peer and one for something
// else (as a store would), are still all answered, one after another and many at once, and the
// held ones stay held meanwhile.
TEST(TcpListener, OnOneProcessorArrivalsBehindBlockedHandlersAreStillAnswered) {
  cpu_set_t before;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof before, &before));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.IdleThreadMs = 600000;
  std::atomic<int> answered{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  listener.OnConnection = [&](NetConnection& c) {
    std::string line = c.ReadLine(DeadlineAfter(60000), 100);
    ++answered;  // before the answer: its client may look at the count as soon as it reads it
    c.Write("hi\n", 1000);
    if (line == "hold") {
      try {
        c.ReadLine(DeadlineAfter(60000), 100);
      } catch (const NetError&) {
      }
    } else if (line == "block") {
      released.wait();
    }
  };
  // The listener and the threads it starts run on the processor the starting thread may use.
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  listener.Start();
  ASSERT_EQ(0, sched_setaffinity(0, sizeof before, &before));
  const uint16_t port = listener.Ports()[0];
  auto ask = [&](TestNetClient& c, const char* line) { return c.Connect(port) && c.Send(line) && c.ReadFor(10000, 3) == "hi\n"; };
  std::vector<std::unique_ptr<TestNetClient>> held;
  for (const char* hold : {"hold\n", "block\n"}) {
    held.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(ask(*held.back(), hold)) << hold;
    for (int round = 0; round < 5; ++round) {
      TestNetClient next;
      ASSERT_TRUE(ask(next, "go\n")) << hold << ", round " << round;
      EXPECT_TRUE(next.WaitClosed(10000));
    }
  }
  std::vector<std::unique_ptr<TestNetClient>> many;
  for (int i = 0; i < 30; ++i) {
    many.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(many.back()->Connect(port));
  }
  for (auto& c : many) ASSERT_TRUE(c->Send("go\n"));
  for (size_t i = 0; i < many.size(); ++i) EXPECT_EQ("hi\n", many[i]->ReadFor(10000, 3)) << "client " << i;
  EXPECT_EQ(2 + 10 + 30, answered.load());
  for (auto& c : held) EXPECT_FALSE(c->WaitClosed(50));
  release.set_value();
  listener.Stop();
  for (auto& c : held) EXPECT_TRUE(c->WaitClosed(5000));
  EXPECT_EQ(0u, listener.ThreadCount());
}

// A deferred accept hands a connection over only with its first bytes, so that its thread finds
// them at once; a client that sends nothing is still taken in, a moment later, and its handler
// times it out as any other.
TEST(TcpListener, ADeferredAcceptBringsTheFirstBytesAndStillTakesInASilentClient) {
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.DeferAcceptSeconds = 1;
  std::mutex m;
  std::vector<bool> readyAtStart;
  std::vector<std::chrono::steady_clock::time_point> startedAt;
  listener.OnConnection = [&](NetConnection& c) {
    const bool ready = c.InputReady();
    {
      std::lock_guard<std::mutex> lock(m);
      readyAtStart.push_back(ready);
      startedAt.push_back(std::chrono::steady_clock::now());
    }
    try {
      c.Write(c.ReadLine(DeadlineAfter(300), 100) + "\n", 1000);
    } catch (const NetError&) {
    }
  };
  listener.Start();
  const uint16_t port = listener.Ports()[0];
  for (int i = 0; i < 5; ++i) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.Send("line " + std::to_string(i) + "\n"));
    EXPECT_EQ("line " + std::to_string(i) + "\n", c.ReadFor(5000, 7)) << i;
    EXPECT_TRUE(c.WaitClosed(5000)) << i;
  }
  {
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(5u, readyAtStart.size());
    for (size_t i = 0; i < readyAtStart.size(); ++i) EXPECT_TRUE(readyAtStart[i]) << i;
  }

  // Silent: taken in (the handler runs) no sooner than the system's first retry, then let go.
  TestNetClient silent;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(silent.Connect(port));
  EXPECT_TRUE(silent.WaitClosed(15000));
  EXPECT_EQ("", silent.Leftover());
  const int64_t closedAfter = ElapsedMs(t0);
  listener.Stop();
  ASSERT_EQ(6u, readyAtStart.size());
  EXPECT_FALSE(readyAtStart.back());
  EXPECT_GE(startedAt.back() - t0, std::chrono::milliseconds(500));
  EXPECT_GE(closedAfter, 500 + 300);
}

// More than one accept thread per binding: each is reported, and connections are served.
TEST(TcpListener, SeveralAcceptThreadsPerBinding) {
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}, {"127.0.0.2", 0}};
  listener.AcceptThreadsPerBinding = 3;
  listener.OnConnection = [](NetConnection& c) { c.Write(c.LocalIP(), 1000); };
  listener.Start();
  std::vector<uint32_t> ids = listener.AcceptThreadIds();
  ASSERT_EQ(6u, ids.size());
  EXPECT_EQ(6u, std::set<uint32_t>(ids.begin(), ids.end()).size());
  for (int i = 0; i < 20; ++i) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(listener.Ports()[i % 2], "", i % 2 ? "127.0.0.2" : "127.0.0.1"));
    EXPECT_EQ(i % 2 ? "127.0.0.2" : "127.0.0.1", c.ReadFor(5000, 9));
  }
  listener.Stop();
  // A joined thread's entry under /proc leaves a moment after the join returns.
  for (uint32_t id : ids) {
    for (int i = 0; i < 500 && ThreadExists(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ThreadExists(id));
  }
}

namespace {

// Clients that all connect at once (non-blocking, one after the other as fast as the system lets
// them), as a crowd of browsers does when a room opens: the listener's threads grow while the
// connections arrive.
class ConnectionBurst {
 public:
  // Raises the process's descriptor limit for n clients and their n server sockets where it can;
  // false when the hard limit is too low.
  static bool MakeRoomFor(size_t n) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t want = 2 * n + 256;
    if (limit.rlim_cur >= want) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) return false;
    limit.rlim_cur = want;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }
  ConnectionBurst(uint16_t port, size_t n) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (size_t i = 0; i < n; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      fds_.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) break;
    }
  }
  ~ConnectionBurst() { CloseAll(); }
  size_t Size() const { return fds_.size(); }
  // How many clients read `want` from the server before the wait ends (a client that the server
  // closed on, or that read something else, counts as not answered).
  size_t CountAnswered(const std::string& want, int waitMs) {
    std::vector<std::string> got(fds_.size());
    std::vector<bool> done(fds_.size(), false);
    size_t answered = 0, finished = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (finished < fds_.size() && std::chrono::steady_clock::now() < deadline) {
      std::vector<pollfd> open;
      std::vector<size_t> which;
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (done[i]) continue;
        open.push_back({fds_[i], POLLIN, 0});
        which.push_back(i);
      }
      if (::poll(open.data(), open.size(), 200) <= 0) continue;
      for (size_t k = 0; k < open.size(); ++k) {
        if (!open[k].revents) continue;
        const size_t i = which[k];
        char buf[64];
        const ssize_t r = ::recv(fds_[i], buf, sizeof buf, 0);
        if (r > 0) got[i].append(buf, static_cast<size_t>(r));
        if (r > 0 && got[i].size() < want.size()) continue;
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        done[i] = true;
        ++finished;
        if (got[i] == want) ++answered;
      }
    }
    return answered;
  }
  // How many clients see their connection closed by the server before the wait ends.
  size_t CountClosed(int waitMs) {
    size_t closed = 0;
    for (int fd : fds_) {
      pollfd p{fd, POLLIN, 0};
      const auto left = std::chrono::milliseconds(waitMs);
      char buf[64];
      if (::poll(&p, 1, static_cast<int>(left.count())) == 1 && ::recv(fd, buf, sizeof buf, 0) <= 0) ++closed;
    }
    return closed;
  }
  void CloseAll() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

// Enough clients at once to overflow the system's queue of arrivals many times over if the
// listener took them in only as fast as it starts threads.
constexpr size_t kBurst = 3000;

}  // namespace

// A burst of connections at once: each is answered on a thread of its own, and once they are gone
// the pool goes idle and ends, with no descriptor left open; the next burst is answered again (by
// parked threads where they are still there).
TEST(TcpListener, ABurstOfConnectionsIsAllAnsweredAndLeavesNothingBehind) {
  if (!ConnectionBurst::MakeRoomFor(kBurst)) GTEST_SKIP() << "the descriptor limit is too low for the burst";
  const size_t fdsBefore = CountOpenFds();
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.IdleThreadMs = 1500;
  std::atomic<size_t> served{0};
  listener.OnConnection = [&](NetConnection& c) {
    ++served;
    c.Write("hi\n", 10000);
  };
  listener.Start();
  const size_t fdsListening = CountOpenFds();
  for (int round = 0; round < 2; ++round) {
    ConnectionBurst burst(listener.Ports()[0], kBurst);
    ASSERT_EQ(kBurst, burst.Size());
    EXPECT_EQ(kBurst, burst.CountAnswered("hi\n", 120000)) << "round " << round;
  }
  EXPECT_EQ(2 * kBurst, served.load());
  for (int w = 0; w < 4000 && listener.ConnectionCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, listener.ConnectionCount());
  for (int w = 0; w < 12000 && listener.ThreadCount() > 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, listener.ThreadCount()) << "idle threads end";
  // A connection's last descriptor may close just after its thread is counted off.
  for (int w = 0; w < 1000 && CountOpenFds() != fdsListening; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fdsListening, CountOpenFds());
  listener.Stop();
  EXPECT_EQ(fdsBefore, CountOpenFds());
}

// Stop in the middle of a burst whose connections all stay: every client is closed on, whether
// its connection was being served or still waited for a thread, and nothing stays open.
TEST(TcpListener, StopDuringABurstClosesEveryConnection) {
  if (!ConnectionBurst::MakeRoomFor(kBurst)) GTEST_SKIP() << "the descriptor limit is too low for the burst";
  const size_t fdsBefore = CountOpenFds();
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.OnConnection = [](NetConnection& c) {
    try {
      c.ReadLine(DeadlineAfter(120000), 100);  // held until Stop shuts it down
    } catch (const NetError&) {
    }
  };
  listener.Start();
  ConnectionBurst burst(listener.Ports()[0], kBurst);
  ASSERT_EQ(kBurst, burst.Size());
  for (int w = 0; w < 200 && listener.ConnectionCount() == 0; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  listener.Stop();
  EXPECT_EQ(0u, listener.ThreadCount());
  EXPECT_EQ(kBurst, burst.CountClosed(10000));
  burst.CloseAll();
  EXPECT_EQ(fdsBefore, CountOpenFds());
}

TEST(TcpListener, AConnectionThreadThatCannotStartClosesItsSocketOnly) {
  size_t fdsBefore = CountOpenFds();
  std::atomic<int> served{0};
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  // No system gives a thread a stack this large: every connection thread fails to start.
  listener.ConnectionStackSize = size_t{1} << 45;
  listener.OnConnection = [&](NetConnection&) { ++served; };
  listener.Start();
  for (int i = 0; i < 20; ++i) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(listener.Ports()[0])) << i;
    EXPECT_TRUE(c.WaitClosed(2000)) << i;
  }
  // The socket closes just before the count drops.
  for (int i = 0; i < 200 && listener.ConnectionCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, listener.ConnectionCount());
  auto t0 = std::chrono::steady_clock::now();
  listener.Stop();
  EXPECT_LT(ElapsedMs(t0), 2000);
  EXPECT_EQ(0, served.load());
  EXPECT_EQ(fdsBefore, CountOpenFds());
}

TEST(TcpListener, AnAcceptThreadThatCannotStartLetsEveryBindingGo) {
  // The system refuses a second thread to a user allowed two tasks: run that as a child process
  // under an otherwise unused user id (root is never held to the task limit).
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another user id";
  const uint16_t first = FreeLoopbackPort();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit two{2, 2};
    if (::setrlimit(RLIMIT_NPROC, &two) != 0 || ::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(10);
    TcpListener listener;
    listener.Bindings = {{"127.0.0.1", first}, {"127.0.0.1", 0}};
    try {
      listener.Start();
      ::_exit(11);  // both accept threads started: the limit did not hold
    } catch (const NetError&) {
    } catch (...) {
      ::_exit(12);
    }
    if (listener.Active()) ::_exit(13);
    TestNetClient c;
    ::_exit(c.Connect(first) ? 14 : 0);  // the first binding was let go
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(NetConnection, ShutdownFromAnotherThreadWakesTheOwnerAndCountsBytes) {
  struct Counter : ConnectionIntercept {
    std::atomic<size_t> in{0}, out{0};
    void OnReceive(size_t n) override { in += n; }
    void OnSend(size_t n) override { out += n; }
  } counter;
  std::atomic<NetConnection*> live{nullptr};
  std::atomic<bool> sawClose{false};
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.OnConnection = [&](NetConnection& c) {
    c.Intercept = &counter;
    c.Write(c.ReadLine(DeadlineAfter(2000), 100) + "!", 1000);
    live = &c;
    try {
      c.ReadLine(DeadlineAfter(60000), 100);
    } catch (const NetError& e) {
      sawClose = e.kind() == NetError::Kind::Closed;
    }
    live = nullptr;
  };
  listener.Start();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(listener.Ports()[0]));
  c.Send("hi\r\n");
  EXPECT_EQ("hi!", c.ReadFor(300));
  while (!live.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto t0 = std::chrono::steady_clock::now();
  live.load()->Shutdown();
  EXPECT_TRUE(c.WaitClosed(2000));
  while (listener.ConnectionCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LT(ElapsedMs(t0), 2000);
  EXPECT_TRUE(sawClose.load());
  EXPECT_EQ(4u, counter.in.load());
  EXPECT_EQ(3u, counter.out.load());
}

// The owner's wait and another thread's Wake(): the wake-up descriptor polled beside the socket.
class NetConnectionWake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    conn = std::make_unique<NetConnection>(fds[0], nullptr);
    ASSERT_TRUE(conn->ClaimOwner());
  }
  void TearDown() override { ::close(fds[1]); }
  // Wakes from another thread once the owner is (very likely) blocked in its wait.
  std::thread WakeLater(int ms) {
    return std::thread([this, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      conn->Wake();
    });
  }
  int fds[2] = {-1, -1};
  std::unique_ptr<NetConnection> conn;
};

TEST_F(NetConnectionWake, AWakeFromAnotherThreadEndsABlockedWaitAndTheOwnerWrites) {
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    std::thread waker = WakeLater(50);
    EXPECT_EQ(WaitResult::Woken, conn->WaitInput(DeadlineAfter(10000)));
    waker.join();
    EXPECT_LT(ElapsedMs(t0), 2000);
    // What the wake brought is written by the owner and reaches the peer.
    conn->Write("packet\n", 1000);
    TestNetClient peer;
    peer.Adopt(::dup(fds[1]));
    EXPECT_EQ("packet\n", peer.ReadFor(200, 7));
  }
  // The wake was taken whole: the next wait runs to its deadline, it does not spin or end early.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitResult::Timeout, conn->WaitInput(DeadlineAfter(100)));
  EXPECT_GE(ElapsedMs(t0), 90);
}

TEST_F(NetConnectionWake, AWakeBeforeTheWaitEndsItAtOnceAndIsSeenOnce) {
  // Woken while busy: the next wait ends at once, once.
  conn->Wake();
  conn->Wake();
  EXPECT_EQ(WaitResult::Woken, conn->WaitInput(DeadlineAfter(5000)));
  EXPECT_EQ(WaitResult::Timeout, conn->WaitInput(DeadlineAfter(20)));
  // Woken while input waits in the socket: the wake is reported, then the input, each once.
  ASSERT_EQ(1, ::write(fds[1], "x", 1));
  conn->Wake();
  EXPECT_EQ(WaitResult::Woken, conn->WaitInput(DeadlineAfter(5000)));
  EXPECT_EQ(WaitResult::Input, conn->WaitInput(DeadlineAfter(5000)));
  char c = 0;
  EXPECT_EQ(1u, conn->ReadSome(&c, 1, DeadlineAfter(1000)));
  EXPECT_EQ(WaitResult::Timeout, conn->WaitInput(DeadlineAfter(20)));
}

TEST_F(NetConnectionWake, ManyWakesAgainstAWaitingOwnerAreNeverLost) {
  // A waker that fires as the owner goes in and out of its waits: every wake ends a wait (or is
  // found before one), so the owner never sleeps through to its long deadline.
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  std::thread waker([&] {
    for (int i = 0; i < 2000; ++i) {
      ++sent;
      // Done is said before the last wake, so an owner that saw it unset has a wake still to take.
      if (i == 1999) done = true;
      conn->Wake();
      if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int woken = 0;
  auto t0 = std::chrono::steady_clock::now();
  while (!done.load() || woken == 0) {
    WaitResult r = conn->WaitInput(DeadlineAfter(10000));
    ASSERT_EQ(WaitResult::Woken, r);
    ++woken;
  }
  waker.join();
  EXPECT_LT(ElapsedMs(t0), 9000);
  // At most one wake is still to be seen; after it the owner waits out its deadline.
  if (conn->WaitInput(DeadlineAfter(20)) == WaitResult::Woken) {
    EXPECT_EQ(WaitResult::Timeout, conn->WaitInput(DeadlineAfter(20)));
  }
  EXPECT_GE(sent.load(), woken);
}

TEST(NetConnection, WakeAfterCloseAndWaitWithoutOwnerDoNothing) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  {
    NetConnection unowned(fds[0], nullptr);
    unowned.Wake();  // no wake-up descriptor yet: only the flag
    EXPECT_EQ(WaitResult::Woken, unowned.WaitInput(DeadlineAfter(1000)));
    EXPECT_EQ(WaitResult::Timeout, unowned.WaitInput(DeadlineAfter(10)));
    ASSERT_TRUE(unowned.ClaimOwner());
    unowned.Close();
    unowned.Wake();
    EXPECT_EQ(WaitResult::Input, unowned.WaitInput(DeadlineAfter(1000)));  // closed: the read reports it
  }
  ::close(fds[1]);
}

// Counts this process's eventfds.
size_t CountEventFds() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (target.find("eventfd") != std::string::npos) ++n;
  }
  return n;
}

TEST(TcpServer, EveryConnectionTakesOnlyItsSocketAndGivesItBack) {
  const size_t fdsBefore = CountOpenFds();
  const size_t eventFdsBefore = CountEventFds();
  std::atomic<int> ended{0};
  std::mutex m;
  std::set<NetConnection*> live;
  {
    TcpServer server;
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.OnConnect = [&](NetConnection& c) {
      std::lock_guard<std::mutex> g(m);
      live.insert(&c);
    };
    // A step that waits until woken (or its peer writes) and then answers; its wait parks it in
    // the loop, and the next step runs when the wait is over.
    server.OnExecute = [&](NetConnection& c) {
      const WaitResult r = c.WaitInput(DeadlineAfter(10000));
      if (r == WaitResult::Parked) return;
      if (r == WaitResult::Woken) {
        c.Write("woken\n", 1000);
        return;
      }
      if (c.Fill(DeadlineAfter(1000)) != IoResult::Ok) c.Shutdown();
      c.ClearInput();
    };
    server.OnDisconnect = [&](NetConnection& c) {
      std::lock_guard<std::mutex> g(m);
      live.erase(&c);
      ++ended;
    };
    server.Start();
    const uint16_t port = server.Listener.Ports()[0];
    const size_t fdsStarted = CountOpenFds();
    const size_t eventFdsStarted = CountEventFds();
    // Many connections one after the other, and some at once.
    for (int round = 0; round < 20; ++round) {
      // The last round's connections have all ended: the live ones are this round's.
      for (int i = 0; i < 1000 && ended.load() < round * 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_EQ(round * 10, ended.load());
      std::vector<std::unique_ptr<TestNetClient>> clients;
      for (int i = 0; i < 10; ++i) {
        clients.push_back(std::make_unique<TestNetClient>());
        ASSERT_TRUE(clients.back()->Connect(port));
      }
      for (int i = 0; i < 500; ++i) {
        {
          std::lock_guard<std::mutex> g(m);
          if (live.size() == clients.size()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (round == 0) {
        // The clients' sockets and the server's: one descriptor a connection on either side.
        EXPECT_EQ(fdsStarted + 2 * clients.size(), CountOpenFds());
        EXPECT_EQ(eventFdsStarted, CountEventFds());
      }
      if (round % 5 == 0) {
        // Woken from this thread, each answers on its own socket.
        {
          std::lock_guard<std::mutex> g(m);
          for (NetConnection* c : live) c->Wake();
        }
        for (auto& c : clients) EXPECT_EQ("woken\n", c->ReadFor(2000, 6));
      }
      clients.clear();  // the peers close; the servers' reads see it
    }
    for (int i = 0; i < 1000 && ended.load() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(200, ended.load());
    while (server.Loop.ConnectionCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(eventFdsBefore, CountEventFds());
  EXPECT_EQ(fdsBefore, CountOpenFds());
}

TEST(TcpServer, AConnectionNeedsNoDescriptorBesidesItsSocket) {
  std::atomic<int> connects{0}, refused{0}, disconnects{0};
  TcpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.OnConnect = [&](NetConnection& c) {
    ++connects;
    c.Write("hello\n", 1000);
  };
  server.OnExecute = [](NetConnection& c) {
    if (c.WaitInput(DeadlineAfter(5000)) == WaitResult::Parked) return;
    if (c.Fill(DeadlineAfter(5000)) != IoResult::Ok) c.Shutdown();
    if (c.Buffered() == "ping") c.Write("pong\n", 1000);
    c.ClearInput();
  };
  server.OnDisconnect = [&](NetConnection&) { ++disconnects; };
  server.OnRefused = [&](NetConnection&) { ++refused; };
  server.Start();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.Listener.Ports()[0]);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  // One served first: the serving path has run once before descriptors run short (the sanitizers'
  // own first checks on it need a descriptor of their own).
  {
    TestNetClient warm;
    ASSERT_TRUE(warm.Connect(server.Listener.Ports()[0]));
    EXPECT_EQ("hello\n", warm.ReadFor(2000, 6));
  }
  for (int i = 0; i < 400 && disconnects.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(1, disconnects.load());

  // Room for exactly one more descriptor: the accepted socket takes it, and it is served whole,
  // its parked waits included.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  TestNetClient first;
  first.Adopt(client);
  const std::string hello = first.ReadFor(5000, 6);
  const bool sent = first.Send("ping");
  const std::string pong = first.ReadFor(5000, 5);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  ASSERT_EQ(0, connected);
  EXPECT_EQ("hello\n", hello);
  EXPECT_TRUE(sent);
  EXPECT_EQ("pong\n", pong);
  first.Close();
  for (int i = 0; i < 400 && disconnects.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(2, connects.load());
  EXPECT_EQ(2, disconnects.load());
  EXPECT_EQ(0, refused.load());
}

TEST(NetConnection, AWaitThatRanOutLosesNoInputThatCameAfterIt) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  NetConnection conn(fds[0], nullptr);
  ASSERT_TRUE(conn.ClaimOwner());
  EXPECT_FALSE(conn.InputReady());
  EXPECT_EQ(WaitResult::Timeout, conn.WaitInput(DeadlineAfter(10)));
  // Input after the time-out: the next wait ends at once, and a read finds it.
  ASSERT_EQ(1, ::write(fds[1], "x", 1));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitResult::Input, conn.WaitInput(DeadlineAfter(5000)));
  EXPECT_LT(ElapsedMs(t0), 1000);
  EXPECT_TRUE(conn.InputReady());
  char c = 0;
  EXPECT_EQ(1u, conn.ReadSome(&c, 1, DeadlineAfter(1000)));
  EXPECT_EQ('x', c);
  // After a read the socket is asked again.
  EXPECT_FALSE(conn.InputReady());
  ASSERT_EQ(1, ::write(fds[1], "y", 1));
  EXPECT_TRUE(conn.InputReady());
  // And a wait that ran out again, then input: seen by a read without another wait.
  EXPECT_EQ(WaitResult::Input, conn.WaitInput(DeadlineAfter(10)));
  EXPECT_EQ(1u, conn.ReadSome(&c, 1, DeadlineAfter(1000)));
  EXPECT_EQ(WaitResult::Timeout, conn.WaitInput(DeadlineAfter(10)));
  ASSERT_EQ(1, ::write(fds[1], "z", 1));
  EXPECT_EQ(1u, conn.ReadSome(&c, 1, DeadlineAfter(1000)));
  EXPECT_EQ('z', c);
  ::close(fds[1]);
}
