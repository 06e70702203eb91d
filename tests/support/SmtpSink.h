#pragma once
// A small SMTP server of the tests' own on 127.0.0.1 (an ephemeral port): it speaks just enough
// of the protocol for one client at a time per connection (EHLO/HELO, STARTTLS, AUTH, MAIL, RCPT,
// DATA with the dot-stuffing undone, RSET, NOOP, QUIT) and keeps every message it accepted.
// Plain, TLS from the first byte, or plain with STARTTLS offered, with a certificate the test
// makes (its root is what the client must trust).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestCertificate.h"

class SmtpSink {
 public:
  enum class Mode { Plain, ImplicitTls, StartTls };
  struct Message {
    std::string From;                 // the MAIL FROM address
    std::vector<std::string> Rcpts;   // the RCPT TO addresses
    std::string Data;                 // the message as sent, CR LF kept, dot-stuffing undone
    bool Tls = false;                 // it came over TLS
    std::string Auth;                 // the AUTH line the client sent, when any
  };

  // folder: where the certificate files go (TLS modes); altNames: the names the certificate is
  // for ("DNS:other.test"), else the loopback names.
  SmtpSink(Mode mode, const std::string& folder, const std::string& altNames = "");
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int Port() const { return port_; }
  // The root certificate the client must trust (empty in plain mode).
  std::string CaFile() const { return cert_.RootFile; }
  // Recipients with this address are refused (550).
  void RejectRecipient(const std::string& address);
  // Each DATA answer waits this long (to make overlapping clients visible).
  void SetDataDelayMs(int ms) { dataDelayMs_ = ms; }
  // Closes the listener: later connections are refused.
  void Stop();

  std::vector<Message> Messages();
  // Waits until count messages were accepted (up to timeoutMs); true when so.
  bool WaitMessages(size_t count, int timeoutMs = 30000);
  // The most client connections that were in a transaction at once.
  int MaxConcurrent() const { return maxConcurrent_.load(); }
  // Connections accepted so far.
  int Connections() const { return connections_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);

  Mode mode_;
  TestCertificate cert_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  std::vector<Message> messages_;
  std::vector<std::string> rejected_;
  std::atomic<int> dataDelayMs_{0};
  std::atomic<int> active_{0};
  std::atomic<int> maxConcurrent_{0};
  std::atomic<int> connections_{0};
};
