/*
 * The constructor opens the listening socket and starts a thread that serves a single connection;
 * the destructor ends that thread. The request is read up to the blank line after its headers, so
 * body bytes are kept only if they came in the same reads.
 */
#pragma once
// A one-request HTTP server on loopback that answers with a fixed reply and keeps the request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

class OneShotHttpServer {
 public:
  explicit OneShotHttpServer(std::string response) : response_(std::move(response)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one; getsockname then reads it back for
    // Url().
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      request_ = req;
      send(c, response_.data(), response_.size(), 0);
      close(c);
    });
  }
  ~OneShotHttpServer() {
    // On Linux this wakes an accept still waiting, so the join below can finish when no request
    // ever came.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& Request() const { return request_; }

 private:
  std::string response_, request_;
  int fd_;
  int port_ = 0;
  std::thread thread_;
};

inline std::string HttpReply(int status, const std::string& body) {
  // Content-Length counts bytes: the body "ok" gives 2.
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

