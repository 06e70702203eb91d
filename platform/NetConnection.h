#pragma once
// One accepted TCP connection, plain or TLS, as the server's handlers see it: blocking reads and
// writes bounded by deadlines, the peer's address, an input buffer that a look-ahead (the
// connection gate's first-line peek) fills without consuming, a slot for the server's own data
// object, and a byte-counting hook.
//
// One thread owns a connection (the thread the listener gave it): it reads, writes and closes.
// Any other thread may only call Shutdown(), which wakes the owner's waits and makes them fail,
// and Wake(), which ends the owner's WaitInput early; the descriptors stay open until the owner
// closes them, so a number is never reused under a thread that still holds it.
//
// A connection served by a thread of its own waits in WaitInput with an eventfd polled beside the
// socket, made when the thread claims it: a wake sent at any moment ends the current or the next
// wait, and nothing else the owner does is interrupted. A connection driven by a ConnectionLoop
// has no descriptor but its socket: its wait does not block but asks to be parked (Parked), the
// loop watches the socket and the deadline, and a wake is a note to the loop; its next step may
// then run on any of the loop's workers, which owns it for that step.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

struct ssl_st;

namespace platform {

class TlsContext;
class ConnectionLoop;
struct LoopEntry;

using NetClock = std::chrono::steady_clock;
using Deadline = NetClock::time_point;
inline Deadline DeadlineAfter(int64_t ms) { return NetClock::now() + std::chrono::milliseconds(ms); }

// What the server hangs on a connection; freed with it, before its socket closes.
class ConnectionData {
 public:
  virtual ~ConnectionData() = default;
};

// Told the size of every piece of application data received and sent.
class ConnectionIntercept {
 public:
  virtual ~ConnectionIntercept() = default;
  virtual void OnReceive(size_t bytes) = 0;
  virtual void OnSend(size_t bytes) = 0;
};

enum class IoResult { Ok, Timeout, Closed };

// What a listener knows of a socket it has just accepted, so that the connection need not ask the
// system again for every connection.
struct AcceptedSocket {
  sockaddr_storage peer{};  // the peer's address, as accept gave it
  std::string localIP;      // the listening address when it is a single one; empty: ask the socket
  uint16_t localPort = 0;   // the listening port
};

// Why WaitInput returned.
enum class WaitResult {
  Input,    // input is buffered here or in TLS, or the socket is readable (or failed, or was shut)
  Woken,    // another thread called Wake()
  Timeout,  // the deadline passed
  Parked,   // a loop-driven connection: nothing is ready; the step ends and the loop waits for it
};

// Why AwaitMore returned.
enum class MoreInput {
  Came,     // the buffer grew
  Woken,    // another thread called Wake()
  Parked,   // a loop-driven connection waits in the loop: the step ends
  Timeout,  // the deadline passed
  Closed,   // the peer closed, or the connection was shut or failed
};

class NetConnection {
 public:
  // Takes ownership of a connected socket (switched to non-blocking here). With a TLS context the
  // TLS handshake runs on StartTls() or at the first read or write.
  NetConnection(int fd, std::shared_ptr<TlsContext> tls);
  // A socket accepted non-blocking, with what its listener knows of it.
  NetConnection(int fd, std::shared_ptr<TlsContext> tls, const AcceptedSocket& accepted);
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // The peer's address: an IPv4 peer of a dual-stack socket reads "1.2.3.4", never "::ffff:1.2.3.4".
  const std::string& PeerIP() const { return peerIP_; }
  uint16_t PeerPort() const { return peerPort_; }
  const std::string& LocalIP() const { return localIP_; }
  uint16_t LocalPort() const { return localPort_; }
  bool IsTls() const { return tls_ != nullptr; }
  // A pool that runs no more threads at once than the processors counts the calling thread in
  // serving for its turn (null: not counted): while the thread sleeps in a wait for its peer (a TLS
  // handshake's next flight, a slow write), it is not counted, so that another may run meanwhile.
  static void CountThreadIn(std::atomic<size_t>* serving);

  // Runs the TLS handshake now (nothing for a plain connection, or when it already ran); the whole
  // handshake must end by the deadline. Throws NetError.
  void StartTls(Deadline deadline);
  // The TLS handshake as a step runs it: true once it ran (at once for a plain connection). A
  // loop-driven connection that waits for the peer's next flight asks to be parked instead of
  // blocking (false: the step ends, as after WaitInput's Parked); one served by a thread of its own
  // blocks. The whole handshake must end within timeoutMs of the first call. Throws NetError.
  bool StepTls(int timeoutMs);
  // False once the connection was shut down, closed, or the peer's close was seen.
  bool Connected() const;

  // Input that has arrived and is not consumed yet.
  std::string_view Buffered() const { return {in_.data() + inBegin_, inEnd_ - inBegin_}; }
  void Consume(size_t n);
  void ClearInput();
  // Reads what arrives (at least one byte) into the buffer, waiting until the deadline. A buffer
  // already holding maxBuffered bytes or more is left as it is (Ok).
  IoResult Fill(Deadline deadline, size_t maxBuffered = SIZE_MAX);
  // Waits for a whole first line without consuming anything: the buffered text up to and
  // without its first line feed, or nothing when no line feed came by the deadline, the peer
  // closed, or maxLen bytes came without one.
  std::optional<std::string> PeekLine(Deadline deadline, size_t maxLen);
  // Reads one line ended by LF (a CR before it is dropped). Throws NetError on time-out, close,
  // or when maxLen bytes came without a line feed.
  std::string ReadLine(Deadline deadline, size_t maxLen);
  // Reads up to n bytes (at least one), throws NetError on time-out or close.
  size_t ReadSome(void* dest, size_t n, Deadline deadline);
  void ReadExact(void* dest, size_t n, Deadline deadline);
  // Appends n bytes to dest, which grows only as they arrive (a length the peer announced costs
  // nothing before its bytes come). Throws NetError on time-out or close; what came stays in dest.
  void ReadAppend(std::string& dest, size_t n, Deadline deadline);

  // Writes everything; fails (NetError) when the peer takes nothing for stallMs at a stretch.
  void Write(std::string_view data, int stallMs);

  // Whether a read would find input at once: bytes in the buffer, decrypted bytes held by TLS,
  // or a readable (or closed) socket. Never blocks. Right after a WaitInput that timed out on an
  // empty socket it answers from that wait (until a read); input that came since ends the next
  // wait at once.
  bool InputReady();
  // The owner: blocks until input is ready, Wake() was called (since the last WaitInput), the
  // connection is shut down, or the deadline passes. A loop-driven connection never blocks: what
  // is ready now is answered at once, else the deadline is noted and Parked returned.
  // With more, the bytes already buffered do not count: the caller has looked at them and needs
  // others. A loop-driven plain socket then takes in what is there itself (Input once the buffer
  // grew, or once the socket is closed or failed; the read that follows reports that).
  WaitResult WaitInput(Deadline deadline, bool more = false);
  // A step's wait for input beyond what is buffered (a head that is not whole yet): WaitInput for
  // more, then the read when the wait did not take the input in itself. A loop-driven connection
  // parks instead of blocking (Parked); one served by a thread of its own blocks until the deadline.
  MoreInput AwaitMore(Deadline deadline);
  // The thread that serves the connection makes itself its owner before its first wait, and the
  // connection gets its wake-up descriptor (none when loop-driven). False when that descriptor
  // cannot be had (the process is out of descriptors): the caller refuses the connection.
  [[nodiscard]] bool ClaimOwner();
  // Whether the last WaitInput asked to park, with its deadline; the request is taken.
  bool TakeParkRequest(Deadline* deadline);
  bool LoopDriven() const { return loop_ != nullptr; }
  // Any thread: ends the owner's current or next WaitInput. Nothing before ClaimOwner or after
  // Close.
  void Wake();
  // Whether the calling thread is the connection's owner.
  bool IsOwnerThread() const;

  // Any thread: ends every wait of the owner and every later read or write.
  void Shutdown();
  // The owner: sends the TLS close, closes the socket. Also done by the destructor.
  void Close();
  // The owner: finishes sending, then reads and drops input until the peer closes or waitMs pass,
  // so that an answer written just before is not lost to a reset; then closes. Closes at once
  // when nothing is unread: nothing buffered, and the socket empty or at the peer's end. With
  // peerDone (the peer said it sends nothing more: its request asked for the close), a plain
  // socket that the last read drained, with no input noted since, counts as empty without a look.
  void LingeringClose(int waitMs, bool peerDone = false);

  // The server's data object for this connection (freed before the socket closes).
  std::unique_ptr<ConnectionData> Data;
  // What the protocol served on the connection keeps between its steps (freed with Data).
  std::unique_ptr<ConnectionData> StepState;
  // The owner: no step follows the current one; the server ends the connection as when it closed
  // (its disconnect handler, its data freed, then its socket closed).
  void EndSteps() { stepsEnded_ = true; }
  bool StepsEnded() const { return stepsEnded_; }
  ConnectionIntercept* Intercept = nullptr;

 private:
  friend class ConnectionLoop;
  enum class Want { Read, Write };
  bool WaitFd(Want want, Deadline deadline);
  IoResult ReadRaw(char* dest, size_t n, size_t* got, Deadline deadline);
  void EnsureSpace(size_t n);
  // A loop-driven connection whose peer's end the loop has seen (the socket reads its end, or its
  // last bytes before it).
  bool PeerEndSeen() const;
  // Counts n bytes just read into the buffer's free end as input.
  void TakeIn(size_t n);
  void FreeTls();
  void StartTlsSession();
  // One turn of the TLS handshake: true once it ran; false when it waits for the peer's bytes.
  // Throws NetError (a failure, a close, or the deadline passing while the server's own flight
  // waits for room to be sent).
  bool TurnTls(Deadline deadline);
  [[noreturn]] void TlsTimedOut();

  // What an idle connection's wake reads (its wait, input test and write) shares one cache line
  // with Data above: the record of a connection woken once in 20 s is never in the cache.
  int fd_ = -1;
  int wakeFd_ = -1;                   // the eventfd Wake() signals; closed with fd_ under fdLock_
  bool quietAfterWait_ = false;       // the last wait ran out on an empty socket
  // The last plain read took less than it asked for: the socket was empty then, so whatever came
  // since brought the loop an event of its own (it watches edges), and a wait needs no look.
  bool drained_ = false;
  std::atomic<bool> woken_{false};
  std::atomic<bool> waiting_{false};  // the owner is in (or about to enter) its poll
  std::atomic<bool> shut_{false};
  std::atomic<bool> peerClosed_{false};
  bool handshakeDone_ = false;
  bool tlsBroken_ = false;
  std::atomic<bool> hasOwner_{false};  // written under fdLock_
  ssl_st* ssl_ = nullptr;
  size_t inBegin_ = 0;
  size_t inEnd_ = 0;
  std::atomic<uint64_t> ownerThread_{0};  // pthread_t of the owner, written under fdLock_
  std::shared_ptr<TlsContext> tls_;

  mutable std::mutex fdLock_;  // guards fd_ and the owner's identity between the owner and other threads
  std::vector<char> in_;

  ConnectionLoop* loop_ = nullptr;  // set once, before the connection's first step
  std::unique_ptr<LoopEntry> loopEntry_;
  bool parkRequested_ = false;
  bool stepsEnded_ = false;
  Deadline parkDeadline_{};
  bool tlsStarted_ = false;  // StepTls has begun the handshake: tlsDeadline_ is set
  Deadline tlsDeadline_{};

  std::string peerIP_;
  uint16_t peerPort_ = 0;
  std::string localIP_;
  uint16_t localPort_ = 0;
};

// The text form of a socket address: IPv4-mapped IPv6 addresses read as plain IPv4.
std::string SocketAddressText(const void* sockaddr, uint16_t* port);

}  // namespace platform
