#pragma once
// A TCP listener: one listening socket per binding, one or more accept threads per binding, and one
// thread per accepted connection (with a small stack, so that thousands of connections fit), in
// which the handler runs. When the handler returns or throws, the connection's data object is freed
// and its socket closed by that same thread.
//
// Connection threads are kept for reuse and take their connections in themselves where they can:
// a thread whose connection ended takes the next one that waits on its binding; when none does,
// it leads: it waits on every binding's socket and takes in what arrives (the system wakes it,
// and no accept thread, for an arrival). One thread leads at a time, and only while a processor
// has no thread serving; the other idle threads park. What arrives while no thread leads wakes an
// accept thread. While a thread serves on every processor, it leaves the arrivals to them (they
// take them as they end their connections, in the order they came) and only looks again a moment
// later; otherwise, or when the threads serving took nothing meanwhile (they block) or the
// system's queue of arrivals fills, it takes the sockets in and calls one thread to them (the
// thread parked last, or a new one); each thread called calls more while sockets wait, so that a
// burst wakes and grows the pool as a tree. No more threads serve at once than the processors,
// unless the waiting sockets stall behind threads that block. A thread idle (leading or parked)
// longer than IdleThreadMs ends, so a burst leaves no crowd of threads behind.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetConnection.h"
#include "platform/UniqueFd.h"

namespace platform {

class TlsContext;

struct ListenBinding {
  std::string Address;  // an IPv4 or IPv6 address ("[::1]" or "::1"); empty: every local address
  uint16_t Port = 0;    // 0: a free port chosen by the system (see Ports())
};

class TcpListener {
 public:
  using Handler = std::function<void(NetConnection&)>;
  // Takes a connection whole: it may keep it past its return (and then closes it itself).
  using Taker = std::function<void(const std::shared_ptr<NetConnection>&)>;
  // The system name of a parked connection thread (it kept its last connection's name before).
  static constexpr const char* kParkedThreadName = "Parked";

  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Empty: one binding on every local address, IPv6 and IPv4, at DefaultPort.
  std::vector<ListenBinding> Bindings;
  uint16_t DefaultPort = 0;
  // Connections are TLS when set (the handshake runs at StartTls or StepTls, or the first read).
  std::shared_ptr<TlsContext> Tls;
  Handler OnConnection;
  // Set instead of OnConnection by a server that keeps its connections beyond the thread's turn.
  Taker OnTake;
  size_t ConnectionStackSize = 256 * 1024;
  // Accept threads per binding: more than one lets a flood of new connections be taken in parallel
  // (an arrival wakes only one of them).
  size_t AcceptThreadsPerBinding = 1;
  // The reports' name of a connection thread from its start until a connection's server names it
  // (one that parks before it served a connection keeps it).
  std::string ParkedThreadName;
  // How long a connection thread waits parked for its next connection before it ends.
  int IdleThreadMs = 30000;
  // Above 0: a connection is taken in only once its first bytes came, or, for a client that sends
  // nothing, about this many seconds after it connected (the system rounds it up to its retries).
  // A connection thread then finds the request there at once instead of sleeping for it.
  int DeferAcceptSeconds = 0;

  // Binds every binding and starts accepting. Throws NetError naming the address that failed;
  // then nothing of this listener stays bound.
  void Start();
  // Stops accepting, shuts every connection down and waits until each connection thread ended.
  void Stop();
  bool Active() const { return active_; }
  // The bound ports, in binding order (the chosen ones where a binding asked for port 0).
  std::vector<uint16_t> Ports() const { return ports_; }
  // Connections being served now.
  size_t ConnectionCount() const;
  // Connection threads alive now, serving or parked.
  size_t ThreadCount() const;
  // The system ids of the accept threads in binding order, AcceptThreadsPerBinding of each binding
  // (for naming them).
  std::vector<uint32_t> AcceptThreadIds() const { return acceptThreadIds_; }

  struct Shared;
  struct Taken;

 private:
  // An accept thread's poll of its binding, made before the thread reports, so that Start returns
  // with every descriptor of the listener open; invalid when the system gives none (then plain poll).
  UniqueFd AcceptPoll(size_t binding);
  void AcceptLoop(size_t binding, UniqueFd epoll);
  void Dispatch(std::vector<Taken>& batch);

  bool active_ = false;
  std::vector<uint16_t> ports_;
  std::vector<std::thread> acceptThreads_;
  std::vector<uint32_t> acceptThreadIds_;
  std::shared_ptr<Shared> shared_;
};

// Runs a connection's disconnect handler when there is one; what it throws is dropped (the
// connection is ending either way).
void RunDisconnect(const std::function<void(NetConnection&)>& handler, NetConnection& connection) noexcept;

}  // namespace platform
