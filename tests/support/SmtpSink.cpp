/*
 * Plays the server side of SMTP on a loopback port so that a test can look at what a mail client
 * sent. The constructor sets up TLS where the mode needs it, binds the port and starts the accept
 * thread, which gives each connection a worker thread that runs the dialogue. A worker gathers the
 * message in local state and appends it to the shared list under the mutex, then wakes the
 * waiters. Stop ends the accept thread; the destructor calls it first and then joins the workers,
 * so it returns only when the client dialogues are over.
 */
#include "support/SmtpSink.h"

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// One client connection, plain or TLS.
class Line {
 public:
  explicit Line(int fd) : fd_(fd) {}
  ~Line() {
    // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open; the worker closes
    // it once Serve has returned and this object is gone.
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  bool StartTls(SSL_CTX* ctx) {
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    // Plain text that came in behind the STARTTLS command is dropped, so it can't pass for
    // commands sent under TLS.
    buffer_.clear();
    return SSL_accept(ssl_) == 1;
  }
  bool Tls() const { return ssl_ != nullptr; }
  bool Write(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      // send may take only part of the text, so the loop goes on from at. MSG_NOSIGNAL spares the
      // plain path a SIGPIPE; SSL_write has no such flag.
      const int n = ssl_ ? SSL_write(ssl_, text.data() + at, static_cast<int>(text.size() - at))
                         : static_cast<int>(send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL));
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // One line without its CR LF; false at the end of the stream or after 30 s of silence.
  bool Read(std::string& line) {
    for (;;) {
      // One read may bring several lines or a piece of one. With "NOOP\r\nQUIT\r\n" in the buffer
      // this call gives NOOP, and the next gives QUIT without touching the socket.
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      // Bytes OpenSSL has already decrypted are invisible to poll, so waiting while some are
      // pending could last the full 30 s.
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return false;
      }
      char chunk[4096];
      const int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(recv(fd_, chunk, sizeof chunk, 0));
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The address inside "<>" of a MAIL FROM or RCPT TO argument.
std::string AngleAddress(const std::string& line) {
  const size_t open = line.find('<');
  const size_t close = line.find('>', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

}  // namespace

SmtpSink::SmtpSink(Mode mode, const std::string& folder, const std::string& altNames) : mode_(mode) {
  if (mode_ != Mode::Plain) {
    // A client that refuses the certificate hangs up while the handshake still writes to it.
    signal(SIGPIPE, SIG_IGN);
    cert_ = altNames.empty() ? TestCertificate::Chain(folder) : TestCertificate::ChainFor(folder, altNames);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, cert_.CertFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, cert_.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("SmtpSink: TLS set-up failed");
    ctx_ = ctx;
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 64) != 0)
    throw std::runtime_error("SmtpSink: cannot listen");
  // The bind asked for port 0, so the kernel chose one, and only getsockname tells which.
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

SmtpSink::~SmtpSink() {
  Stop();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lk(m_);
    workers.swap(workers_);
  }
  // Joined without holding m_: a worker takes that mutex for recipients and messages, and would
  // never finish if it were held here.
  for (std::thread& t : workers) t.join();
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void SmtpSink::Stop() {
  // Only the first call gets past this, so the destructor can follow an explicit Stop without
  // closing the descriptor twice. The flag is set before the shutdown, so the accept loop finds it
  // when its accept fails.
  if (stopping_.exchange(true)) return;
  shutdown(listenFd_, SHUT_RDWR);
  close(listenFd_);
  if (acceptThread_.joinable()) acceptThread_.join();
}

void SmtpSink::RejectRecipient(const std::string& address) {
  std::lock_guard<std::mutex> lk(m_);
  rejected_.push_back(address);
}

std::vector<SmtpSink::Message> SmtpSink::Messages() {
  std::lock_guard<std::mutex> lk(m_);
  return messages_;
}

bool SmtpSink::WaitMessages(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  // The condition is tested before any waiting, and count is the total since construction, so
  // messages that came earlier count too.
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
}

void SmtpSink::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ++connections_;
    std::lock_guard<std::mutex> lk(m_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
    });
  }
}

void SmtpSink::Serve(int fd) {
  Line line(fd);
  auto* ctx = static_cast<SSL_CTX*>(ctx_);
  if (mode_ == Mode::ImplicitTls && !line.StartTls(ctx)) return;
  if (!line.Write("220 sink.test ESMTP ready\r\n")) return;
  Message current;
  bool inTransaction = false;
  // The flag keeps active_ balanced: ending twice, as with RSET and then QUIT, counts down once.
  // Auth is cleared as well, which is why MAIL and DATA save it around the call.
  auto endTransaction = [&] {
    if (inTransaction) --active_;
    inTransaction = false;
    current = Message();
  };
  std::string text;
  while (line.Read(text)) {
    const std::string verb = Upper(text.substr(0, text.find(' ')));
    if (verb == "EHLO") {
      std::string reply = "250-sink.test\r\n250-8BITMIME\r\n250-AUTH PLAIN LOGIN\r\n";
      if (mode_ == Mode::StartTls && !line.Tls()) reply += "250-STARTTLS\r\n";
      // A blank instead of a dash after 250 marks the last line of the reply, so this one has to
      // stay at the end.
      reply += "250 SIZE 10485760\r\n";
      if (!line.Write(reply)) break;
    } else if (verb == "HELO") {
      line.Write("250 sink.test\r\n");
    } else if (verb == "STARTTLS" && mode_ == Mode::StartTls && !line.Tls()) {
      if (!line.Write("220 go ahead\r\n") || !line.StartTls(ctx)) break;
    } else if (verb == "AUTH" && Upper(text) == "AUTH LOGIN") {
      // The LOGIN dialogue: the user and the password each after their own prompt; Auth keeps
      // the three lines ("AUTH LOGIN", then both Base64 answers), blank-separated.
      std::string user, password;
      if (!line.Write("334 VXNlcm5hbWU6\r\n") || !line.Read(user) || !line.Write("334 UGFzc3dvcmQ6\r\n") ||
          !line.Read(password))
        break;
      current.Auth = text + " " + user + " " + password;
      line.Write("235 ok\r\n");
    } else if (verb == "AUTH") {
      current.Auth = text;
      line.Write("235 ok\r\n");
    } else if (verb == "MAIL") {
      const std::string auth = current.Auth;
      endTransaction();
      current.Auth = auth;
      current.From = AngleAddress(text);
      current.Tls = line.Tls();
      inTransaction = true;
      const int now = ++active_;
      // A failed exchange reloads seen. With now = 3 and seen = 1, another worker storing 2 leads
      // to a retry, while one storing 4 ends the loop, so the maximum never goes down.
      for (int seen = maxConcurrent_.load(); now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
      }
      line.Write("250 ok\r\n");
    } else if (verb == "RCPT") {
      const std::string address = AngleAddress(text);
      bool refused = false;
      {
        std::lock_guard<std::mutex> lk(m_);
        for (const std::string& r : rejected_) refused = refused || r == address;
      }
      if (refused) {
        line.Write("550 no such user\r\n");
      } else {
        current.Rcpts.push_back(address);
        line.Write("250 ok\r\n");
      }
    } else if (verb == "DATA") {
      if (current.Rcpts.empty()) {
        line.Write("554 no valid recipients\r\n");
        continue;
      }
      line.Write("354 end with .\r\n");
      std::string data, l;
      bool complete = false;
      while (line.Read(l)) {
        if (l == ".") {
          complete = true;
          break;
        }
        // The sender doubles a dot at the start of a line, so "..x" becomes ".x" again; the lone
        // "." has already ended the loop.
        if (!l.empty() && l[0] == '.') l.erase(0, 1);
        data += l + "\r\n";
      }
      if (!complete) break;
      // The wait comes while active_ still counts this transaction, so overlapping clients show in
      // the maximum.
      if (const int delay = dataDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      current.Data = data;
      {
        std::lock_guard<std::mutex> lk(m_);
        messages_.push_back(current);
      }
      cv_.notify_all();
      const std::string auth = current.Auth;
      // The message is stored and the transaction ended before the reply, so a client that has
      // read "250 queued" finds its message listed, and its next MAIL doesn't overlap with this
      // one.
      endTransaction();
      current.Auth = auth;
      line.Write("250 queued\r\n");
    } else if (verb == "RSET") {
      endTransaction();
      line.Write("250 ok\r\n");
    } else if (verb == "NOOP") {
      line.Write("250 ok\r\n");
    } else if (verb == "QUIT") {
      line.Write("221 bye\r\n");
      break;
    } else {
      line.Write("502 not implemented\r\n");
    }
  }
  endTransaction();
}
