// Player WebSocket sessions under load, measured from the server's side. The server (the real
// handshake, transport and sessions on a loopback listener) runs in this process; the load client
// is a child process of ours that speaks WebSocket over non-blocking sockets and epoll.
//
//   bench_ws_sessions idle [SESSIONS=10000] [SECONDS=60]
//     SESSIONS connected idle sessions: the server's CPU over the window (percent of one core,
//     all threads together) and its resident memory per session. The sessions get their
//     keep-alive pings meanwhile (one each 20 s); the client reads them after the window. The
//     console-update thread runs as in the service (each ping queues a live-view notice that it
//     takes), so its share is in the figure; the client's own CPU is not (a child process).
//   bench_ws_sessions load [SESSIONS=1000] [RATE=10] [SECONDS=30]
//     Each session receives RATE packets a second, queued by a driver thread of the server; the
//     client measures each packet's delivery time (queued -> read) and reports p50, p99, max.
//   bench_ws_sessions roundtrip [SESSIONS=1000] [RATE=10] [SECONDS=30]
//     Each session sends RATE requests a second (evenly spread over all sessions), each answered
//     by the session (the site's FAQ text); the client measures each round trip (its send -> the
//     answer read) and reports p50, p99, p99.9 and max, and the server's CPU over the window.
//
// The bench raises its open-file limit to the hard limit (ulimit -Hn); the server holds one
// descriptor per session (its socket: the connection loop watches it between steps), the client
// (its own process) one. The idle figures include the server's descriptors and threads per session. BENCH_CLIENT_CPUS=6 (a CPU list) pins the client apart from the server, e.g.
//   BENCH_CLIENT_CPUS=6 taskset -c 5 bench_ws_sessions idle
#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/DXObject.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "net/WSServerEvents.h"
#include "service/TGUIThread.h"
#include "platform/TcpServer.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

int64_t MonoNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Open descriptors of this process.
long OpenDescriptors() {
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the listing's own
}

long ThreadCountNow() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  return 0;
}

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double CpuSeconds(double* user = nullptr) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  if (user) *user = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Context switches of the whole process (voluntary, involuntary), from its threads.
long ContextSwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// CPU seconds a finished child used.
double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Pins the calling process to the CPUs of a list like "6" or "6-7,9" (nothing when empty).
void PinTo(const char* list) {
  if (!list || !*list) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const char* p = list;;) {
    char* end;
    const long a = std::strtol(p, &end, 10);
    if (end == p) break;
    long b = a;
    if (*end == '-') b = std::strtol(end + 1, &end, 10);
    for (long c = a; c <= b && c < CPU_SETSIZE; ++c) CPU_SET(static_cast<int>(c), &set);
    if (*end != ',') break;
    p = end + 1;
  }
  if (CPU_COUNT(&set) > 0) sched_setaffinity(0, sizeof set, &set);
}

// Frames the sessions have written so far (pings included).
long long FramesOut() {
  long long n = 0;
  for (const std::string& id : PlayerSessions->GetKeys())
    if (DXObject* o = PlayerSessions->GetKeyObject(id)) {
      n += static_cast<TPlayerSession*>(o)->PacketsOut();
      DXObject::Release(o);
    }
  return n;
}

void QuietLog(const std::string&, const std::string&) {}
void QuietError(const std::string&) {}

// ------------------------------------------------------------------ load client (child process)

struct ClientConn {
  int fd = -1;
  std::string in;
  bool upgraded = false;
};

std::string MaskedText(const std::string& payload) {
  std::string f;
  f.push_back(static_cast<char>(0x81));
  const size_t n = payload.size();
  if (n < 126) {
    f.push_back(static_cast<char>(0x80 | n));
  } else {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xFF));
  }
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  f.append(key, 4);
  for (size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(payload[i] ^ key[i & 3]));
  return f;
}

bool SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Takes whole server frames off the front of the buffer.
template <class OnText>
void TakeFrames(std::string& buf, OnText onText) {
  size_t pos = 0;
  for (;;) {
    if (buf.size() - pos < 2) break;
    uint64_t n = static_cast<uint8_t>(buf[pos + 1]) & 0x7F;
    size_t head = 2;
    if (n == 126) {
      if (buf.size() - pos < 4) break;
      n = (static_cast<uint8_t>(buf[pos + 2]) << 8) | static_cast<uint8_t>(buf[pos + 3]);
      head = 4;
    } else if (n == 127) {
      if (buf.size() - pos < 10) break;
      n = 0;
      for (int i = 2; i < 10; ++i) n = (n << 8) | static_cast<uint8_t>(buf[pos + i]);
      head = 10;
    }
    if (buf.size() - pos < head + n) break;
    onText(std::string_view(buf.data() + pos + head, static_cast<size_t>(n)));
    pos += head + static_cast<size_t>(n);
  }
  buf.erase(0, pos);
}

// Opens the sessions, then reads until the parent says stop (a byte on ctl). Writes its report
// (one line) to out.
//
// quiet: once every session has its answer, the client stops reading until the parent says stop,
// then takes what waited in its sockets. On loopback the receiver's side of every frame (its TCP
// receive path and the wake-up of a reader blocked in epoll) runs inside the server's send; a
// remote browser's does not, so a quiet client keeps the server's figure to the server's own work.
// Connects the sessions one by one (upgrade, then the session request) and watches each in ep;
// the number opened (the first refusal ends the opening).
int OpenSessions(uint16_t port, std::vector<ClientConn>& conns, int ep) {
  const int sessions = static_cast<int>(conns.size());
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const std::string session = MaskedText(
      "{\"Response\":\"Session\",\"ID\":\"\",\"PNum\":1,\"PC\":\"00000000\",\"Version\":\"7.33\",\"Language\":0,"
      "\"SitePassword\":\"\"}");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int opened = 0;
  for (int i = 0; i < sessions; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::fprintf(stderr, "connect %d failed: %s\n", i, std::strerror(errno));
      if (fd >= 0) ::close(fd);
      break;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A server out of descriptors leaves the connection unaccepted: give up on it, not hang.
    timeval answerWait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answerWait, sizeof answerWait);
    SendAll(fd, upgrade);
    // The answer to the upgrade, read blocking (short), then the session request.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head.push_back(c);
    if (head.rfind("HTTP/1.1 101", 0) != 0) {
      std::fprintf(stderr, "upgrade %d refused\n", i);
      ::close(fd);
      break;
    }
    SendAll(fd, session);
    conns[static_cast<size_t>(i)].fd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    ++opened;
  }
  return opened;
}

int RunClient(uint16_t port, int sessions, int ctl, int out, bool quiet) {
  std::vector<ClientConn> conns(static_cast<size_t>(sessions));
  int ep = epoll_create1(EPOLL_CLOEXEC);
  const int opened = OpenSessions(port, conns, ep);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = UINT32_MAX;
  epoll_ctl(ep, EPOLL_CTL_ADD, ctl, &ev);

  std::vector<int64_t> latencies;
  latencies.reserve(1 << 20);
  int64_t sessionsAnswered = 0, pings = 0, frames = 0;
  std::vector<epoll_event> events(1024);
  char buf[65536];
  bool stop = false;
  auto drainAll = [&] {
    for (ClientConn& cc : conns) {
      if (cc.fd < 0) continue;
      for (;;) {
        ssize_t got = ::recv(cc.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0) break;
        cc.in.append(buf, static_cast<size_t>(got));
      }
      TakeFrames(cc.in, [&](std::string_view text) {
        ++frames;
        if (text.find("\"Command\":\"Ping\"") != std::string_view::npos) ++pings;
      });
    }
  };
  while (!stop) {
    if (quiet && sessionsAnswered >= opened) {
      char c;
      [[maybe_unused]] ssize_t r = ::read(ctl, &c, 1);
      drainAll();
      break;
    }
    int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1000);
    for (int k = 0; k < n; ++k) {
      if (events[k].data.u32 == UINT32_MAX) {
        stop = true;
        continue;
      }
      ClientConn& cc = conns[events[k].data.u32];
      ssize_t got = ::recv(cc.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) {
        if (got == 0) {
          epoll_ctl(ep, EPOLL_CTL_DEL, cc.fd, nullptr);
          ::close(cc.fd);
          cc.fd = -1;
        }
        continue;
      }
      const int64_t now = MonoNs();
      cc.in.append(buf, static_cast<size_t>(got));
      TakeFrames(cc.in, [&](std::string_view text) {
        ++frames;
        if (text.find("\"Command\":\"Session\"") != std::string_view::npos) {
          ++sessionsAnswered;
        } else if (text.find("\"Command\":\"Ping\"") != std::string_view::npos) {
          ++pings;
        } else if (size_t t = text.find("\"Text\":\""); t != std::string_view::npos) {
          latencies.push_back(now - std::atoll(std::string(text.substr(t + 8, 20)).c_str()));
        }
      });
    }
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    if (latencies.empty()) return 0.0;
    size_t i = std::min(latencies.size() - 1, static_cast<size_t>(p * static_cast<double>(latencies.size())));
    return latencies[i] / 1e6;
  };
  char line[512];
  std::snprintf(line, sizeof line,
                "client: opened %d, session answers %lld, frames %lld, pings %lld, timed packets %zu, "
                "delivery ms p50 %.3f p99 %.3f p99.9 %.3f max %.3f\n",
                opened, static_cast<long long>(sessionsAnswered), static_cast<long long>(frames),
                static_cast<long long>(pings), latencies.size(), pct(0.5), pct(0.99), pct(0.999),
                latencies.empty() ? 0.0 : latencies.back() / 1e6);
  [[maybe_unused]] ssize_t w = ::write(out, line, std::strlen(line));
  return 0;
}

// The round trips: once every session has its ID, each sends `rate` FAQ requests a second, the
// sends of all sessions spread evenly; an answer (FAQ, or the text that stands for an empty FAQ)
// closes the oldest open request of its session (a connection's answers come in order). Writes
// its report (one line) to out.
int RunRoundTrips(uint16_t port, int sessions, int rate, int seconds, int out) {
  std::vector<ClientConn> conns(static_cast<size_t>(sessions));
  int ep = epoll_create1(EPOLL_CLOEXEC);
  const int opened = OpenSessions(port, conns, ep);
  std::vector<std::string> ids(conns.size());
  std::vector<std::deque<int64_t>> open(conns.size());
  std::vector<int64_t> pnum(conns.size(), 1);
  std::vector<int64_t> latencies;
  latencies.reserve(static_cast<size_t>(opened) * static_cast<size_t>(rate) * static_cast<size_t>(seconds) + 16);
  int withID = 0;
  int64_t sent = 0, pings = 0, failedSends = 0;
  std::vector<epoll_event> events(1024);
  char buf[65536];
  auto readEvents = [&](int timeoutMs) {
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), timeoutMs);
    const int64_t now = MonoNs();
    for (int k = 0; k < n; ++k) {
      const size_t i = events[k].data.u32;
      ClientConn& cc = conns[i];
      for (;;) {
        const ssize_t got = ::recv(cc.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0) {
          if (got == 0) {
            epoll_ctl(ep, EPOLL_CTL_DEL, cc.fd, nullptr);
            ::close(cc.fd);
            cc.fd = -1;
          }
          break;
        }
        cc.in.append(buf, static_cast<size_t>(got));
      }
      TakeFrames(cc.in, [&](std::string_view text) {
        if (text.find("\"Command\":\"Session\"") != std::string_view::npos) {
          const size_t at = text.find("\"ID\":\"");
          if (at != std::string_view::npos && ids[i].empty()) {
            ids[i] = std::string(text.substr(at + 6, text.find('"', at + 6) - (at + 6)));
            ++withID;
          }
        } else if (text.find("\"Command\":\"Ping\"") != std::string_view::npos) {
          ++pings;
        } else if ((text.find("\"Command\":\"FAQ\"") != std::string_view::npos ||
                    text.find("\"Command\":\"MessageText\"") != std::string_view::npos) &&
                   !open[i].empty()) {
          latencies.push_back(now - open[i].front());
          open[i].pop_front();
        }
      });
    }
  };
  const int64_t setupEnd = MonoNs() + 60'000'000'000LL;
  while (withID < opened && MonoNs() < setupEnd) readEvents(100);
  // Sends at evenly spaced times: the k-th goes to session k mod the sessions.
  const int64_t perSecond = static_cast<int64_t>(opened) * rate;
  const int64_t total = perSecond * seconds;
  const int64_t start = MonoNs();
  int64_t k = 0;
  while (k < total) {
    const int64_t due = start + k * 1'000'000'000LL / perSecond;
    const int64_t now = MonoNs();
    if (due > now) {
      readEvents(static_cast<int>((due - now + 999'999) / 1'000'000));  // at most a millisecond late
      continue;
    }
    const size_t i = static_cast<size_t>(k % opened);
    ++k;
    if (conns[i].fd < 0 || ids[i].empty()) continue;
    const std::string frame = MaskedText("{\"Response\":\"FAQ\",\"ID\":\"" + ids[i] + "\",\"PNum\":" +
                                         std::to_string(++pnum[i]) + "}");
    open[i].push_back(MonoNs());
    if (!SendAll(conns[i].fd, frame)) {
      open[i].pop_back();
      ++failedSends;
      continue;
    }
    ++sent;
    readEvents(0);
  }
  // The last answers: up to a second more.
  const int64_t drainEnd = MonoNs() + 1'000'000'000LL;
  while (static_cast<int64_t>(latencies.size()) < sent && MonoNs() < drainEnd) readEvents(10);
  const double took = (MonoNs() - start) / 1e9;
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    if (latencies.empty()) return 0.0;
    size_t at = std::min(latencies.size() - 1, static_cast<size_t>(p * static_cast<double>(latencies.size())));
    return latencies[at] / 1e6;
  };
  char line[512];
  std::snprintf(line, sizeof line,
                "client: opened %d, with ID %d, sent %lld in %.1f s (%lld failed), answered %zu, pings %lld; "
                "round trip ms p50 %.3f p99 %.3f p99.9 %.3f max %.3f\n",
                opened, withID, static_cast<long long>(sent), took, static_cast<long long>(failedSends),
                latencies.size(), static_cast<long long>(pings), pct(0.5), pct(0.99), pct(0.999),
                latencies.empty() ? 0.0 : latencies.back() / 1e6);
  [[maybe_unused]] ssize_t w = ::write(out, line, std::strlen(line));
  return 0;
}

// ------------------------------------------------------------------ server (this process)

struct Bench {
  platform::TcpServer server;
  pid_t child = -1;
  int ctl[2] = {-1, -1};
  int out[2] = {-1, -1};

  void Start() {
    SetLogSink(&QuietLog, &QuietError);
    CreateSysVars();
    SysVars::MaxSessions->SetiValue(1000000);
    GlobalVar->SetRunning(true);
    WSServerEvents::Player = {&PlayerConnect, &PlayerExecute, &PlayerDisconnect};
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    WSServerEvents::Install(server);
    server.Start();
  }
  // Starts the client; with rate, the round-trip client (which ends by itself after seconds).
  void Launch(int sessions, bool quiet, int rate = 0, int seconds = 0) {
    if (pipe(ctl) != 0 || pipe(out) != 0) std::exit(1);
    const uint16_t port = server.Listener.Ports()[0];
    child = fork();
    if (child == 0) {
      ::close(ctl[1]);
      ::close(out[0]);
      PinTo(std::getenv("BENCH_CLIENT_CPUS"));
      _exit(rate > 0 ? RunRoundTrips(port, sessions, rate, seconds, out[1])
                     : RunClient(port, sessions, ctl[0], out[1], quiet));
    }
    ::close(ctl[0]);
    ::close(out[1]);
  }
  // Gives up at the time-out, or when no session came for ten seconds (the client stops opening
  // at the first refusal: a server out of descriptors).
  bool WaitSessions(int sessions, int timeoutS) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    auto lastRise = std::chrono::steady_clock::now();
    int have = 0;
    while (PlayerSessions->Count() < sessions) {
      const auto now = std::chrono::steady_clock::now();
      if (now > end || now - lastRise > std::chrono::seconds(10)) return false;
      if (PlayerSessions->Count() > have) {
        have = PlayerSessions->Count();
        lastRise = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  std::string StopClient() {
    [[maybe_unused]] ssize_t w = ::write(ctl[1], "x", 1);
    std::string report;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    waitpid(child, nullptr, 0);
    return report;
  }
};

std::vector<std::string> SessionIDs() { return PlayerSessions->GetKeys(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "idle";
  rlimit nofile{};
  getrlimit(RLIMIT_NOFILE, &nofile);
  nofile.rlim_cur = nofile.rlim_max;
  setrlimit(RLIMIT_NOFILE, &nofile);
  std::printf("nproc %u, load average %s, open-file limit %llu\n", std::thread::hardware_concurrency(),
              LoadAverage().c_str(), static_cast<unsigned long long>(nofile.rlim_cur));
  if (mode == "idle" || mode == "load" || mode == "roundtrip") {
    const int wanted = argc > 2 ? std::atoi(argv[2]) : (mode == "idle" ? 10000 : 1000);
    if (nofile.rlim_cur != RLIM_INFINITY && nofile.rlim_cur < static_cast<rlim_t>(wanted) + 64)
      std::printf("warning: %d sessions need some %d descriptors in the server, the limit is %llu: expect refusals\n",
                  wanted, wanted + 64, static_cast<unsigned long long>(nofile.rlim_cur));
  }

  Bench bench;
  bench.Start();
  TGUIThread gui;
  gui.Start();
  if (mode == "idle") {
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssBefore = ResidentKb();
    const long fdsBefore = OpenDescriptors();
    const auto t0 = std::chrono::steady_clock::now();
    bench.Launch(sessions, true);
    if (!bench.WaitSessions(sessions, 600)) {
      std::printf("only %d sessions came\n", PlayerSessions->Count());
    }
    const double setupS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::seconds(5));  // let the set-up settle
    const long rssAfter = ResidentKb();
    const long fdsAfter = OpenDescriptors();
    const long threads = ThreadCountNow();
    const long long frames0 = FramesOut();
    double user0 = 0, user1 = 0;
    const double cpu0 = CpuSeconds(&user0);
    const long switches0 = ContextSwitches();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds(&user1) - cpu0;
    const long switches = ContextSwitches() - switches0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const long long frames = FramesOut() - frames0;
    const int have = PlayerSessions->Count();
    std::printf("idle: %d sessions (set up in %.1f s), server CPU %.3f s in %.1f s = %.3f%% of one core; "
                "resident %ld KiB before, %ld KiB after = %.1f KiB per session; load average %s\n",
                have, setupS, cpu, wall, 100.0 * cpu / wall, rssBefore, rssAfter,
                have ? static_cast<double>(rssAfter - rssBefore) / have : 0.0, LoadAverage().c_str());
    std::printf("idle: user %.3f s, system %.3f s, %ld context switches (%.0f a second); %lld frames sent, "
                "%.1f us of server CPU per frame\n",
                user1 - user0, cpu - (user1 - user0), switches, switches / wall, frames,
                frames ? 1e6 * cpu / static_cast<double>(frames) : 0.0);
    std::printf("idle: %ld descriptors more with the sessions (%.2f a session), %ld threads in the server\n",
                fdsAfter - fdsBefore, have ? static_cast<double>(fdsAfter - fdsBefore) / have : 0.0, threads);
    std::printf("%s", bench.StopClient().c_str());
    std::printf("client: CPU %.3f s over its whole run (its own process, not in the figure)\n", ChildCpuSeconds());
  } else if (mode == "load") {
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rate = argc > 3 ? std::atoi(argv[3]) : 10;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;
    bench.Launch(sessions, false);
    if (!bench.WaitSessions(sessions, 600)) std::printf("only %d sessions came\n", PlayerSessions->Count());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<std::string> ids = SessionIDs();
    std::vector<TPlayerSession*> held;
    for (const std::string& id : ids)
      if (DXObject* o = PlayerSessions->GetKeyObject(id)) held.push_back(static_cast<TPlayerSession*>(o));
    // The driver queues each session's packets evenly over every second, as table threads would.
    const int64_t perSecond = static_cast<int64_t>(held.size()) * rate;
    const int64_t total = perSecond * seconds;
    const int64_t start = MonoNs();
    const double cpu0 = CpuSeconds();
    // Every millisecond the driver queues the packets that fell due (no busy waiting: its own CPU
    // is part of the figure).
    int64_t k = 0;
    while (k < total) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int64_t dueNow = std::min<int64_t>(total, (MonoNs() - start) * perSecond / 1000000000LL + 1);
      for (; k < dueNow; ++k) {
        TPacket p;
        p.AddText("Command", "Message");
        p.AddText("Title", "Bench");
        p.AddText("Text", std::to_string(MonoNs()));
        p.AddText("Table", "");
        p.AddText("Type", "");
        held[static_cast<size_t>(k % static_cast<int64_t>(held.size()))]->SendPacket(p);
      }
    }
    const double wall = (MonoNs() - start) / 1e9;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = CpuSeconds() - cpu0;
    std::printf("load: %zu sessions x %d packets/s for %.1f s (%lld packets), server CPU %.1f%% of one core; "
                "load average %s\n",
                held.size(), rate, wall, static_cast<long long>(total), 100.0 * cpu / (wall + 1), LoadAverage().c_str());
    for (TPlayerSession* s : held) DXObject::Release(s);
    std::printf("%s", bench.StopClient().c_str());
    std::printf("client: CPU %.3f s over its whole run (its own process, not in the figure)\n", ChildCpuSeconds());
  } else if (mode == "roundtrip") {
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rate = argc > 3 ? std::atoi(argv[3]) : 10;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;
    // Every session may ask for the site's texts without a login.
    SysVars::AllowLurkers->SetbValue(true);
    SysVars::SiteFAQ->SetsValue("Questions and answers");
    bench.Launch(sessions, false, rate, seconds);
    if (!bench.WaitSessions(sessions, 600)) std::printf("only %d sessions came\n", PlayerSessions->Count());
    const double cpu0 = CpuSeconds();
    const int64_t start = MonoNs();
    const std::string report = bench.StopClient();  // the client ends by itself
    const double wall = (MonoNs() - start) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    std::printf("roundtrip: %d sessions x %d requests/s for %d s, server CPU %.1f%% of one core; load average %s\n",
                PlayerSessions->Count(), rate, seconds, 100.0 * cpu / wall, LoadAverage().c_str());
    std::printf("%s", report.c_str());
    std::printf("client: CPU %.3f s over its whole run (its own process, not in the figure)\n", ChildCpuSeconds());
  } else {
    std::fprintf(stderr, "usage: bench_ws_sessions idle [SESSIONS] [SECONDS] | load [SESSIONS] [RATE] [SECONDS] | "
                         "roundtrip [SESSIONS] [RATE] [SECONDS]\n");
    return 2;
  }
  std::fflush(stdout);
  // Leave without the orderly stop of ten thousand threads: the measurement is done.
  _exit(0);
}
