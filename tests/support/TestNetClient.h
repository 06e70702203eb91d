#pragma once
// A small blocking client for tests of the listeners: plain or TLS (no certificate check), from a
// chosen loopback source address, with a reader for HTTP responses.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

struct TestHttpResponse {
  int Status = 0;
  std::string StatusLine;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // The first header of that name (any case); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

class TestNetClient {
 public:
  struct TlsOptions {
    int MinVersion = 0;  // TLS1_2_VERSION etc.; 0: library default
    int MaxVersion = 0;
    std::string Ciphers;  // TLS 1.2 and older cipher list, e.g. "DEFAULT@SECLEVEL=0"
  };

  TestNetClient() = default;
  ~TestNetClient();
  TestNetClient(const TestNetClient&) = delete;
  TestNetClient& operator=(const TestNetClient&) = delete;

  // Connects to address:port (an IPv6 address without brackets works too), binding the local end
  // to source when given. False when the connection is refused.
  bool Connect(uint16_t port, const std::string& source = "", const std::string& address = "127.0.0.1");
  // Takes over a connected socket (one end of a socket pair, say).
  void Adopt(int fd) {
    Close();
    fd_ = fd;
    closed_ = false;
  }
  // Runs a TLS handshake on the connection; false when it fails.
  bool StartTls(const TlsOptions& options);
  bool StartTls() { return StartTls(TlsOptions()); }
  // The negotiated TLS version ("TLSv1.3") and cipher, and the number of certificates the server sent.
  std::string TlsVersion() const;
  std::string TlsCipher() const;
  int PeerChainLength() const;

  // Sends everything; false when the connection broke.
  bool Send(std::string_view data);
  // Reads what arrives within timeoutMs, until the peer closes or maxBytes came.
  std::string ReadFor(int timeoutMs, size_t maxBytes = 1 << 20);
  // Waits at most timeoutMs for some bytes and returns whatever is there (empty on time-out or
  // close).
  std::string ReadAvailable(int timeoutMs);
  bool PeerClosed() const { return closed_; }
  // Reads one response; head: the request was HEAD (no body whatever Content-Length says).
  bool ReadResponse(TestHttpResponse* out, int timeoutMs, bool head = false);
  // Sends a request and reads its response.
  bool Exchange(std::string_view request, TestHttpResponse* out, int timeoutMs);
  // Waits until the peer closes (end of stream or reset); false when still open after timeoutMs.
  // Data arriving meanwhile is collected in Leftover().
  bool WaitClosed(int timeoutMs);
  const std::string& Leftover() const { return pending_; }
  void Close();
  int Fd() const { return fd_; }

 private:
  // One read of at most n bytes: >0 bytes, 0 closed, -1 time-out.
  int ReadOnce(char* dest, size_t n, int timeoutMs);
  bool Fill(int timeoutMs);

  int fd_ = -1;
  ssl_ctx_st* ctx_ = nullptr;
  ssl_st* ssl_ = nullptr;
  std::string pending_;
  bool closed_ = false;
};

// The number of open descriptors and threads of a process (by pid; 0 = this process).
size_t CountOpenFds(int pid = 0);
size_t CountThreads(int pid = 0);
// A port nobody listens on at the moment (bound to 127.0.0.1 and released).
uint16_t FreeLoopbackPort();
// Waits until the process (0 = this one) has at most n threads; false when it still has more after
// timeoutMs.
bool WaitForThreadCount(size_t n, int timeoutMs, int pid = 0);
// The threads of a process whose system name is not `except` (a listener's parked threads).
size_t CountThreadsExcept(const std::string& except, int pid = 0);
// Waits until the process has at most n threads not named `except`.
bool WaitForThreadCountExcept(size_t n, const std::string& except, int timeoutMs, int pid = 0);
