/*
 * Sets up a listening Unix stream socket in the constructor, then takes clients and moves bytes to
 * and from the current one. listener_ is filled only after bind and listen have both succeeded, so
 * Listening() tells whether the setup worked. Accept has to succeed before anything is sent or
 * received. It also starts a new frame reader, so half a message from an earlier client cannot run
 * into the next one's.
 */
#include "FakePipeServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/Folders.h"
#include "platform/Pipe.h"

FakePipeServer::FakePipeServer(const std::string& pipeName) {
  std::string path = platform::PipePath(pipeName);
  platform::MakeFolders(path.substr(0, path.rfind('/')), 0700);
  ::unlink(path.c_str());
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.Get(), 4) != 0) return;
  listener_ = std::move(fd);
}

bool FakePipeServer::Accept(int timeoutMs) {
  pollfd p{listener_.Get(), POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  client_.Reset(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  reader_ = platform::PipeFrameReader();
  return client_.Valid();
}

bool FakePipeServer::SendRaw(const std::string& frame) {
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::send(client_.Get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FakePipeServer::Receive(std::string& message, int timeoutMs) {
  // The reader is asked before the socket, since one recv may bring several messages. timeoutMs
  // bounds each wait for bytes, not the whole call.
  while (!reader_.Next(message)) {
    pollfd p{client_.Get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    char buf[4096];
    ssize_t n = ::recv(client_.Get(), buf, sizeof buf, 0);
    if (n <= 0 || !reader_.Feed(buf, static_cast<size_t>(n))) return false;
  }
  return true;
}
