#pragma once
// An HTTP endpoint on loopback that keeps every request whole (head and body, read by its
// Content-Length) and answers each with the next of its replies (the last one again when they run
// out). For the outgoing posts of the server: the directory listing, callbacks, report uploads;
// with a certificate it speaks TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestCertificate.h"

class FormPostServer {
 public:
  struct Request {
    std::string Head;  // request line and headers, up to the blank line
    std::string Body;
    // The value of a header (name compared without regard to case), "" when absent.
    std::string Header(const std::string& name) const {
      size_t at = 0;
      while ((at = Head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        size_t colon = Head.find(':', at);
        size_t end = Head.find("\r\n", at);
        if (colon == std::string::npos || (end != std::string::npos && colon > end)) continue;
        if (strncasecmp(Head.c_str() + at, name.c_str(), name.size()) == 0 && colon - at == name.size()) {
          size_t v = colon + 1;
          while (v < Head.size() && Head[v] == ' ') ++v;
          return Head.substr(v, end == std::string::npos ? std::string::npos : end - v);
        }
      }
      return "";
    }
    std::string Line() const { return Head.substr(0, Head.find("\r\n")); }
  };

  explicit FormPostServer(std::vector<std::string> replies, const TestCertificate* tls = nullptr)
      : replies_(std::move(replies)) {
    if (tls) {
      // OpenSSL writes with plain send(): a client that hung up must not end the test program.
      signal(SIGPIPE, SIG_IGN);
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, tls->CertFile.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, tls->KeyFile.c_str(), SSL_FILETYPE_PEM);
    }
    fd_ = Listen(INADDR_LOOPBACK, port_);
    thread_ = std::thread([this] { Serve(); });
  }

  // A listening socket on an ephemeral port of address (host order, a loopback address); its port
  // goes to port.
  static int Listen(uint32_t address, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listen(fd, 16);
    return fd;
  }
  ~FormPostServer() {
    stop_.store(true);
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  FormPostServer(const FormPostServer&) = delete;
  FormPostServer& operator=(const FormPostServer&) = delete;

  std::string Url() const { return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }
  // Waits (bounded) until at least n requests came; true when they did.
  bool WaitFor(size_t n, int timeoutMs = 30000) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
  }

 private:
  void Serve() {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      SSL* ssl = nullptr;
      if (ctx_) {
        ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) != 1) {  // a client that refused the certificate
          SSL_free(ssl);
          close(c);
          continue;
        }
      }
      Request r;
      std::string data;
      char buf[4096];
      size_t headEnd = std::string::npos;
      size_t want = 0;
      for (;;) {
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
          r.Head = data.substr(0, headEnd);
          want = static_cast<size_t>(std::atoll(r.Header("Content-Length").c_str()));
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
        pollfd q{c, POLLIN, 0};
        if (!(ssl && SSL_pending(ssl) > 0) && poll(&q, 1, 10000) <= 0) break;
        ssize_t n = ssl ? SSL_read(ssl, buf, sizeof buf) : recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      if (headEnd != std::string::npos) r.Body = data.substr(headEnd + 4, want);
      std::string reply;
      {
        std::lock_guard<std::mutex> g(m_);
        reply = replies_.empty() ? "" : replies_[std::min(requests_.size(), replies_.size() - 1)];
        requests_.push_back(r);
      }
      if (ssl) {
        if (headEnd != std::string::npos) SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
        SSL_free(ssl);
      } else {
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
      cv_.notify_all();
    }
  }

  std::vector<std::string> replies_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// A whole HTTP/1.1 reply with a body, for the servers' replies lists.
inline std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}
