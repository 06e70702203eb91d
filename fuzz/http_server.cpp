// The HTTP server's connection loop on arbitrary bytes: a peek at the first line as the gate does,
// then pipelined heads, bodies, keep-alive and error answers, read from a real socket through the
// connection's buffer. The peer has sent everything and closed its side, so every wait ends at
// once; the loop must end too, never read past what came, and never answer past its limits.
// Fuzzes: platform/HttpServer.cpp platform/HttpRequest.cpp platform/HttpResponse.cpp platform/NetConnection.cpp
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/HttpServer.h"
#include "platform/NetConnection.h"

namespace {

platform::HttpServer& Server() {
  static platform::HttpServer* server = [] {
    auto* s = new platform::HttpServer();
    s->Limits.MaxRequestLine = 512;
    s->Limits.MaxHeaderLine = 256;
    s->Limits.MaxHeaderCount = 16;
    s->Limits.MaxHeadBytes = 2048;
    s->Limits.MaxBody = 1024;
    s->HeadTimeoutMs = 0;
    s->IdleTimeoutMs = 0;
    s->BodyTimeoutMs = 0;
    s->WriteStallMs = 0;
    s->LingerMs = 0;
    s->OnConnect = [](platform::NetConnection& c) {
      c.PeekLine(platform::DeadlineAfter(0), 600);
      return true;
    };
    s->OnCommandGet = [](platform::NetConnection&, const platform::HttpRequest& req, platform::HttpResponse& resp) {
      if (req.Body.size() != req.ContentLength || req.ContentLength > 1024) std::abort();
      if (req.Method != "GET" && req.Method != "HEAD" && req.Method != "POST") std::abort();
      for (const auto& [name, value] : req.Headers)
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
      resp.ContentType = "text/plain";
      resp.ContentText = req.Method + " " + req.Document + " " + std::to_string(req.Body.size());
      if (req.Document == "/close") resp.CloseConnection = true;
    };
    return s;
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // Room for the whole input one way and every answer the other.
  int room = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);
  {
    platform::NetConnection connection(fds[0], nullptr);
    try {
      Server().Serve(connection);
    } catch (...) {
    }
  }
  ::close(fds[1]);
  return 0;
}
