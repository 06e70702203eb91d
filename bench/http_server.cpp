// The HTTP layer on loopback: requests per second over one kept-alive connection and with a new
// connection per request, and the memory an idle kept-alive connection costs the server.
//   bench_http_server [--benchmark_filter=...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpServer.h"

namespace {

// One server serves the whole process. The local static is initialised once even when several
// benchmark threads call this together, and the object is never deleted, so it keeps listening
// between benchmarks.
platform::HttpServer& Server() {
  static platform::HttpServer* server = [] {
    auto* s = new platform::HttpServer();
    // Port 0 lets the system pick a free port; the benchmarks read the real one from
    // Listener.Ports().
    s->Listener.Bindings = {{"127.0.0.1", 0}};
    s->IdleTimeoutMs = 600000;
    s->OnCommandGet = [](platform::NetConnection&, const platform::HttpRequest& req, platform::HttpResponse& resp) {
      resp.ContentType = "text/plain";
      resp.ContentText = "Hello from " + req.Document;
    };
    s->Start();
    return s;
  }();
  return *server;
}

// Returns a connected descriptor that the caller must close, or -1 when the connection is refused.
int Connect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    ::close(fd);
    return -1;
  }
  // Without TCP_NODELAY, Nagle's algorithm could hold back a small request and its delay would be
  // measured too.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends one request and reads its whole response (the test server's answers are small).
bool RoundTrip(int fd, const std::string& request) {
  // A partial send counts as failure. MSG_NOSIGNAL turns a write to a closed connection into an
  // error instead of a SIGPIPE that would end the process.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  char buf[4096];
  std::string got;
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    size_t head = got.find("\r\n\r\n");
    if (head == std::string::npos) continue;
    size_t cl = got.find("Content-Length: ");
    // The 16 skips "Content-Length: ", and stoul stops at the line's end. With the head ending at
    // offset 100 and a length of 17, the response is complete at 100 + 4 + 17 = 121 bytes. Without
    // the header the body counts as empty.
    size_t length = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
    if (got.size() >= head + 4 + length) return true;
  }
}

// Reads the resident size in kB from the kernel's status text; 0 when the line is missing.
long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_KeepAliveRequests(benchmark::State& state) {
  // Each benchmark thread runs this function, so with Threads(4) four connections are kept alive
  // side by side.
  int fd = Connect(Server().Listener.Ports()[0]);
  const std::string request = "GET /bench?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n";
  for (auto _ : state) {
    if (!RoundTrip(fd, request)) state.SkipWithError("round trip failed");
  }
  ::close(fd);
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because the client thread mostly sleeps in recv while server threads work; its
// own CPU time would make the rate look too high.
BENCHMARK(BM_KeepAliveRequests)->UseRealTime()->Threads(1)->Threads(4);

void BM_NewConnectionPerRequest(benchmark::State& state) {
  const uint16_t port = Server().Listener.Ports()[0];
  const std::string request = "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (auto _ : state) {
    int fd = Connect(port);
    if (fd < 0 || !RoundTrip(fd, request)) state.SkipWithError("round trip failed");
    // Close once the server has closed its end (the server lingers until then).
    char c;
    // Ends on the server's close or on an error, which includes a descriptor of -1.
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    ::close(fd);
  }
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NewConnectionPerRequest)->UseRealTime()->Threads(1)->Threads(4);

// Opens N connections that each made one request and now wait; reports the growth of the
// process's resident memory per connection (server thread stack pages, buffers, bookkeeping).
void BM_IdleConnectionMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // Both ends of every connection live in this process, so each takes two descriptors: 4000
  // connections need 8100 with the reserve. The soft limit can rise only to the hard one; if that
  // is too low, connecting fails below.
  if (lim.rlim_cur < static_cast<rlim_t>(count) * 2 + 100) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, static_cast<rlim_t>(count) * 2 + 100);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  const uint16_t port = Server().Listener.Ports()[0];
  const std::string request = "GET /idle HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    // The server is already running here, so its start-up memory belongs to the baseline.
    long before = ResidentKb();
    state.ResumeTiming();
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
      int fd = Connect(port);
      if (fd < 0 || !RoundTrip(fd, request)) {
        state.SkipWithError("connection failed (descriptor limit?)");
        break;
      }
      fds.push_back(fd);
    }
    state.PauseTiming();
    // Gives the server's threads time to finish their requests and settle into waiting before
    // memory is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long after = ResidentKb();
    state.counters["connections"] = static_cast<double>(Server().Listener.ConnectionCount());
    state.counters["KiB/connection"] = static_cast<double>(after - before) / count;
    // The server is shared, so its count must fall to zero before the next size starts.
    for (int fd : fds) ::close(fd);
    while (Server().Listener.ConnectionCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IdleConnectionMemory)->Arg(1000)->Arg(4000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
