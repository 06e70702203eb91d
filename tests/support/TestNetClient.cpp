/*
 * A blocking test client that speaks plain TCP or TLS and reads HTTP responses, with helpers that
 * pick ports and count a process's threads and descriptors. Connect comes first, then StartTls if
 * wanted; Send and the readers use the TLS session whenever there is one. Received bytes pass
 * through ReadOnce and Fill into pending_, from which the readers take what they need. A closed
 * peer is remembered in closed_ until Close resets the object, which Connect does at its start.
 */
#include "support/TestNetClient.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/HttpRequest.h"
#include "support/Waits.h"

namespace {

// A folder that can't be opened, such as that of a process that has ended, counts as 0. For the
// process's own fd folder the result includes the descriptor opendir holds during the count.
size_t CountDir(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  size_t n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

}  // namespace

std::string TestHttpResponse::Header(std::string_view name) const {
  for (const auto& h : Headers)
    if (platform::SameAsciiText(h.first, name)) return h.second;
  // A missing header and one with an empty value look the same here; HasHeader tells them apart.
  return {};
}

bool TestHttpResponse::HasHeader(std::string_view name) const {
  for (const auto& h : Headers)
    if (platform::SameAsciiText(h.first, name)) return true;
  return false;
}

TestNetClient::~TestNetClient() { Close(); }

// Each handle is reset after its release, so a second call does nothing more and the object can
// connect again. No TLS close notice is sent; the peer just sees the connection end.
void TestNetClient::Close() {
  if (ssl_) SSL_free(ssl_);
  ssl_ = nullptr;
  if (ctx_) SSL_CTX_free(ctx_);
  ctx_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  closed_ = false;
}

bool TestNetClient::Connect(uint16_t port, const std::string& source, const std::string& address) {
  Close();
  sockaddr_storage ss{};
  socklen_t len;
  int family;
  // Only an IPv6 address contains a colon, so this picks the family.
  if (address.find(':') != std::string::npos) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) return false;
    family = AF_INET6;
    len = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &in->sin_addr) != 1) return false;
    family = AF_INET;
    len = sizeof(sockaddr_in);
  }
  fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (!source.empty()) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &src.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      Close();
      return false;
    }
  }
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    Close();
    return false;
  }
  return true;
}

bool TestNetClient::StartTls(const TlsOptions& options) {
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) return false;
  // The handshake goes through with whatever certificate the server shows, including a self-signed
  // one.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
  if (options.MinVersion) SSL_CTX_set_min_proto_version(ctx_, options.MinVersion);
  if (options.MaxVersion) SSL_CTX_set_max_proto_version(ctx_, options.MaxVersion);
  // This list governs TLS 1.2 and below; the TLS 1.3 suites have a setting of their own in
  // OpenSSL.
  if (!options.Ciphers.empty()) SSL_CTX_set_cipher_list(ctx_, options.Ciphers.c_str());
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  SSL_set_tlsext_host_name(ssl_, "localhost");
  int r = SSL_connect(ssl_);
  // OpenSSL's error queue belongs to the thread, and SSL_get_error consults it, so leftovers could
  // distort the verdict on a later call.
  ERR_clear_error();
  return r == 1;
}

std::string TestNetClient::TlsVersion() const { return ssl_ ? SSL_get_version(ssl_) : ""; }
std::string TestNetClient::TlsCipher() const { return ssl_ ? SSL_get_cipher_name(ssl_) : ""; }
int TestNetClient::PeerChainLength() const {
  if (!ssl_) return 0;
  // On the client side this chain includes the server's own certificate, so a leaf sent alone
  // gives 1. The stack still belongs to the session and isn't freed here.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl_);
  return chain ? sk_X509_num(chain) : 0;
}

bool TestNetClient::Send(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ssl_ ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                     : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (!ssl_ && n < 0 && errno == EINTR) continue;
      ERR_clear_error();
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Gives the number of bytes read, -1 when nothing came yet, or 0 once the connection is over.
int TestNetClient::ReadOnce(char* dest, size_t n, int timeoutMs) {
  if (closed_ || fd_ < 0) return 0;
  // Bytes already decrypted don't wake poll, so it is skipped while OpenSSL still holds some.
  if (!(ssl_ && SSL_pending(ssl_) > 0)) {
    pollfd p{fd_, POLLIN, 0};
    // A negative timeout would make poll wait without end, so it counts as 0.
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r == 0) return -1;
  }
  ssize_t got = ssl_ ? SSL_read(ssl_, dest, static_cast<int>(n)) : ::recv(fd_, dest, n, 0);
  if (got > 0) return static_cast<int>(got);
  if (ssl_) {
    int err = SSL_get_error(ssl_, static_cast<int>(got));
    ERR_clear_error();
    // The session wants more from the network before it can give data; the peer hasn't gone.
    if (err == SSL_ERROR_WANT_READ) return -1;
  } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
    return -1;
  }
  closed_ = true;
  return 0;
}

// False means either silence or the end of the connection; callers look at closed_ to tell which.
bool TestNetClient::Fill(int timeoutMs) {
  char buf[16384];
  int n = ReadOnce(buf, sizeof buf, timeoutMs);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

std::string TestNetClient::ReadFor(int timeoutMs, size_t maxBytes) {
  int64_t end = SteadyMs() + timeoutMs;
  // maxBytes says when to stop reading and doesn't cut the result: with a limit of 10, a piece of
  // 500 bytes is returned whole.
  while (pending_.size() < maxBytes && !closed_) {
    int64_t left = end - SteadyMs();
    if (left <= 0) break;
    if (!Fill(static_cast<int>(left)) && closed_) break;
  }
  std::string out;
  out.swap(pending_);
  return out;
}

std::string TestNetClient::ReadAvailable(int timeoutMs) {
  if (pending_.empty()) Fill(timeoutMs);
  std::string out;
  out.swap(pending_);
  return out;
}

bool TestNetClient::ReadResponse(TestHttpResponse* out, int timeoutMs, bool head) {
  *out = TestHttpResponse();
  int64_t end = SteadyMs() + timeoutMs;
  // Never below 0, so an expired deadline reads as no time left.
  auto left = [&] { return static_cast<int>(std::max<int64_t>(0, end - SteadyMs())); };
  size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (closed_ || left() == 0) return false;
    Fill(left());
  }
  std::string headText = pending_.substr(0, headEnd);
  pending_.erase(0, headEnd + 4);
  size_t lineEnd = headText.find("\r\n");
  out->StatusLine = headText.substr(0, lineEnd);
  // In "HTTP/1.1 200 OK" the code starts at offset 9 and ends at 12, hence the least length; a
  // shorter line leaves Status as it was.
  if (out->StatusLine.size() >= 12) out->Status = std::atoi(out->StatusLine.c_str() + 9);
  while (lineEnd != std::string::npos) {
    size_t start = lineEnd + 2;
    lineEnd = headText.find("\r\n", start);
    // The last header has no CR LF behind it, since the search cut the text at the blank line;
    // lineEnd is then npos, and the loop ends after this line.
    std::string line = headText.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    out->Headers.emplace_back(line.substr(0, colon), value);
  }
  // These answers have no body even when they carry a Content-Length, so waiting for one would run
  // into the timeout.
  if (head || out->Status == 304 || out->Status == 204 || out->Status / 100 == 1) return true;
  // With a length, exactly that many bytes are taken, and the rest stays in pending_ for the next
  // response. Without one, the body is what arrives until the peer closes or the time is up.
  if (out->HasHeader("Content-Length")) {
    size_t want = std::stoul(out->Header("Content-Length"));
    while (pending_.size() < want) {
      if (left() == 0 || (!Fill(left()) && closed_)) return false;
    }
    out->Body = pending_.substr(0, want);
    pending_.erase(0, want);
  } else {
    while (!closed_ && left() > 0) Fill(left());
    out->Body.swap(pending_);
  }
  return true;
}

bool TestNetClient::Exchange(std::string_view request, TestHttpResponse* out, int timeoutMs) {
  // The request itself shows whether a body may follow: the answer to HEAD can state a length and
  // send none.
  return Send(request) && ReadResponse(out, timeoutMs, request.rfind("HEAD ", 0) == 0);
}

bool TestNetClient::WaitClosed(int timeoutMs) {
  int64_t end = SteadyMs() + timeoutMs;
  while (!closed_) {
    int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    // Data that still arrives is kept in pending_, so it can be read after the close.
    Fill(static_cast<int>(left));
  }
  return true;
}

size_t CountOpenFds(int pid) {
  return CountDir(pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd");
}

size_t CountThreads(int pid) {
  return CountDir(pid ? "/proc/" + std::to_string(pid) + "/task" : "/proc/self/task");
}

namespace {

// Tests run in parallel processes, each checking a port free before a server binds it; two of them
// could check the same port in between. A claim is a lock on a file named after the port, held until
// this process ends (the kernel lets go of it even when the process is killed).
bool ClaimPortForThisProcess(uint16_t port) {
  const std::string folder = "/tmp/cardhall-test-ports";
  ::mkdir(folder.c_str(), 0777);
  const std::string file = folder + "/" + std::to_string(port);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // no claims possible here: the bind check alone decides
  // flock ties the lock to this one opening of the file, so a second claim of the port fails even
  // within the same process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor stays open: the claim lasts as long as the process, or until a long-running test
  // has claimed many more (the oldest server is long gone by then).
  static std::mutex lock;
  static std::deque<int> held;
  std::lock_guard<std::mutex> g(lock);
  held.push_back(fd);
  // The 257th claim lets go of the oldest one.
  if (held.size() > 256) {
    ::close(held.front());
    held.pop_front();
  }
  return true;
}

}  // namespace

uint16_t FreeLoopbackPort() {
  // A port below the kernel's ephemeral range (32768 and up here), at random: ports the kernel hands
  // out are also the source ports of every outgoing connection of the parallel tests, so one chosen
  // there could be taken before the server binds it.
  static std::mutex lock;
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> range(20000, 32000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    uint16_t candidate;
    {
      std::lock_guard<std::mutex> g(lock);
      candidate = static_cast<uint16_t>(range(pick));
    }
    // The claim comes before the bind check, so two cooperating processes can't both find the same
    // port free.
    if (!ClaimPortForThisProcess(candidate)) continue;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(candidate);
    // The socket is only bound, never connected, so closing it leaves the port free to bind again
    // at once.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
    ::close(fd);
    if (free) return candidate;
  }
  throw std::runtime_error("no free port");
}

bool WaitForThreadCount(size_t n, int timeoutMs, int pid) {
  int64_t end = SteadyMs() + timeoutMs;
  // Looks again every 10 ms and accepts n or fewer threads, not exactly n.
  while (CountThreads(pid) > n) {
    if (SteadyMs() >= end) return false;
    ::usleep(10000);
  }
  return true;
}

size_t CountThreadsExcept(const std::string& except, int pid) {
  const std::string task = pid ? "/proc/" + std::to_string(pid) + "/task" : "/proc/self/task";
  DIR* d = opendir(task.c_str());
  if (!d) return 0;
  size_t n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // A thread that ends between the listing and this read leaves the name empty, and it still
    // counts unless except is empty too.
    std::string name;
    if (FILE* f = std::fopen((task + "/" + e->d_name + "/comm").c_str(), "r")) {
      char buf[64] = {0};
      if (std::fgets(buf, sizeof buf, f)) name = buf;
      std::fclose(f);
    }
    while (!name.empty() && name.back() == '\n') name.pop_back();
    // Linux keeps at most 15 characters of a thread's name, so except has to be given in that
    // shortened form to match.
    if (name != except) ++n;
  }
  closedir(d);
  return n;
}

bool WaitForThreadCountExcept(size_t n, const std::string& except, int timeoutMs, int pid) {
  int64_t end = SteadyMs() + timeoutMs;
  // Threads named except may come and go without affecting the wait.
  while (CountThreadsExcept(except, pid) > n) {
    if (SteadyMs() >= end) return false;
    ::usleep(10000);
  }
  return true;
}
