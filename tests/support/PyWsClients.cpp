/*
 * Runs a Python script as a child process and talks to it over two pipes, one JSON line out and
 * one JSON line back. The public operations build a command and pass it to Call, which waits for
 * the reply before returning, so commands and replies stay paired. The pipes and buffer_ are
 * shared without a lock, so one object serves one thread at a time.
 */
#include "support/PyWsClients.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "base/Json.h"

std::string PyWsAnswer::Find(const std::string& command, const std::string& status) const {
  for (const std::string& m : Messages) {
    TPacket p = ParseJsonObject(m);
    if (p.Value("Command") == command && (status.empty() || p.Value("Status") == status)) return m;
  }
  return {};
}

std::vector<std::string> PyWsAnswer::Commands() const {
  std::vector<std::string> out;
  for (const std::string& m : Messages) out.push_back(ParseJsonObject(m).Value("Command"));
  return out;
}

PyWsClients::PyWsClients() {
  int toChild[2], fromChild[2];
  // Close-on-exec drops the child's spare pipe ends when the script starts, while the dup2 copies
  // on 0 and 1 stay open. Otherwise the script would hold the write end of its own input and never
  // see it end.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    const std::string script = std::string(CARDHALL_SOURCE_DIR) + "/tests/support/ws_clients.py";
    execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves without running the exit handlers and stdio
    // flushes copied from the parent.
    _exit(127);
  }
  // With the child's ends closed here, a read from out_ reports the end once the script is gone.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
}

PyWsClients::~PyWsClients() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid_, nullptr, 0);
  }
}

PyWsAnswer PyWsClients::Call(const std::string& json) {
  PyWsAnswer answer;
  std::string line = json + "\n";
  // A pipe may take only part of a long line, so the rest is written in further rounds.
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(in_, line.data() + done, line.size() - done);
    if (n <= 0) {
      answer.Error = "the client script is gone";
      return answer;
    }
    done += static_cast<size_t>(n);
  }
  // Every command ends within its own time-out; the bound here only catches a hung script.
  for (;;) {
    // The buffer is searched before reading, since an earlier read may have brought more than one
    // line; what follows the line break stays for the next call.
    const size_t eol = buffer_.find('\n');
    if (eol != std::string::npos) {
      const std::string reply = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      TPacket p = ParseJsonObject(reply);
      answer.Ok = p.Value("ok") == "true";
      answer.Error = p.Value("error");
      answer.Messages = ParseJsonArray(p.Value("messages"));
      if (p.Value("messages") == "[]") answer.Messages.clear();
      answer.Found = p.Value("found") == "true";
      answer.Closed = p.Value("closed") == "null" ? 0 : atoi(p.Value("closed").c_str());
      return answer;
    }
    pollfd pfd{out_, POLLIN, 0};
    // The 120 seconds apply to each wait for more bytes, not to the whole reply.
    if (poll(&pfd, 1, 120000) <= 0) {
      answer.Error = "no answer from the client script";
      return answer;
    }
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      answer.Error = "the client script ended";
      return answer;
    }
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

namespace {
std::string Q(const std::string& s) { return JsonQuote(s); }
// to_chars, not to_string: the tests run under a locale whose decimal mark is a comma, which JSON refuses.
std::string Num(double v) {
  char text[64];
  // to_chars writes no terminating zero, so the end pointer it returns sets the length.
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}
}  // namespace

bool PyWsClients::Open(const std::string& name, const std::string& url, const std::string& origin) {
  const PyWsAnswer a =
      Call("{\"op\":\"open\",\"name\":" + Q(name) + ",\"url\":" + Q(url) + ",\"origin\":" + Q(origin) + "}");
  // The caller only sees false: the reason goes to the test's output.
  if (!a.Ok) std::fprintf(stderr, "WebSocket %s to %s not opened: %s\n", name.c_str(), url.c_str(), a.Error.c_str());
  return a.Ok;
}

void PyWsClients::Send(const std::string& name, const std::string& text) {
  // The answer is dropped, but waiting for it keeps the next call from taking it as its own.
  Call("{\"op\":\"send\",\"name\":" + Q(name) + ",\"text\":" + Q(text) + "}");
}

PyWsAnswer PyWsClients::Recv(const std::string& name, const std::string& until, double timeoutS) {
  return Call("{\"op\":\"recv\",\"name\":" + Q(name) + ",\"until\":" + Q(until) + ",\"timeout\":" + Num(timeoutS) + "}");
}

PyWsAnswer PyWsClients::Quiet(const std::string& name, double waitS) {
  return Call("{\"op\":\"quiet\",\"name\":" + Q(name) + ",\"wait\":" + Num(waitS) + "}");
}

PyWsAnswer PyWsClients::WaitClose(const std::string& name, double timeoutS) {
  return Call("{\"op\":\"waitclose\",\"name\":" + Q(name) + ",\"timeout\":" + Num(timeoutS) + "}");
}

void PyWsClients::Drop(const std::string& name) { Call("{\"op\":\"drop\",\"name\":" + Q(name) + "}"); }

void PyWsClients::Close(const std::string& name) { Call("{\"op\":\"close\",\"name\":" + Q(name) + "}"); }
