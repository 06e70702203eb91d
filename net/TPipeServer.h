#pragma once
// The server's end of the named pipe through which the manager program watches the server
// (framing and names: platform/Pipe.h).
//
// One listener thread accepts clients on the pipe's socket; each client gets a worker thread that
// reads its messages and writes its queue. Every event (connect, message, sent, disconnect,
// error, stopped) is posted to the message queue of the thread that created the server, so the
// handlers all run there, one after the other; in the service that is the service thread. An
// event that arrives after the server was freed is dropped.
//
// The socket is created with mode 0660 and owned through a lock file beside it for as long as the
// server is active: a second server for the same name fails to start while the first lives, and a
// socket file left behind by a crash is simply replaced.
//
// Any thread may call Write and Broadcast (the bytes are copied at once). Create, activate,
// deactivate and free the server on its owner thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/MessageQueue.h"
#include "platform/Pipe.h"
#include "platform/UniqueFd.h"

enum TPipeContext { pcListener, pcWorker };

// A client connection's number: never 0, never reused within the process.
using TPipeHandle = uint64_t;

class TPipeServer {
 public:
  using TOnPipeConnect = std::function<void(TPipeServer& Sender, TPipeHandle Pipe)>;
  using TOnPipeDisconnect = std::function<void(TPipeServer& Sender, TPipeHandle Pipe)>;
  // Stream: exactly the bytes of one message (never empty).
  using TOnPipeMessage = std::function<void(TPipeServer& Sender, TPipeHandle Pipe, const std::string& Stream)>;
  // One queued write has been written whole.
  using TOnPipeSent = std::function<void(TPipeServer& Sender, TPipeHandle Pipe, uint32_t Size)>;
  // ErrorCode: the system's errno; EMSGSIZE for a message over the limit, ETIMEDOUT for a client
  // that stopped reading.
  using TOnPipeError =
      std::function<void(TPipeServer& Sender, TPipeHandle Pipe, TPipeContext PipeContext, int ErrorCode)>;
  using TOnServerStopped = std::function<void(TPipeServer& Sender)>;

  // More clients than this wait until one leaves.
  static constexpr size_t kMaxClients = 1000;
  // A client that has not taken a byte of a waiting write for this long is dropped.
  static constexpr int kStallMs = 15000;

  // owner: the queue that the calling thread pumps. Raises EPipeException "Must be in main thread
  // to create a TPipeServer." unless the calling thread is marked (platform::MarkPipeThread).
  explicit TPipeServer(platform::MessageQueue& owner);
  ~TPipeServer();
  TPipeServer(const TPipeServer&) = delete;
  TPipeServer& operator=(const TPipeServer&) = delete;

  // Default "PipeServer". Setting raises EPipeException "Cannot change property while server is
  // active!" while active, and "Invalid pipe name specified!" for a bad name.
  std::string PipeName() const;
  void SetPipeName(const std::string& name);
  bool MustBeFirstInstance() const { return mustBeFirst_; }
  // A pipe's socket has one owner here in any case; the property states the owner's intent.
  void SetMustBeFirstInstance(bool value) { mustBeFirst_ = value; }

  bool Active() const { return active_.load(); }
  // True starts listening (afterwards Active() tells whether it worked, StartError() why not);
  // false stops every thread and closes every client.
  void SetActive(bool value);
  // Why the last activation failed; empty when it did not.
  std::string StartError() const;

  int ClientCount() const;
  // The handle of client Index, 0 when out of range.
  TPipeHandle GetClient(int Index) const;
  int FindClientNumForPipe(TPipeHandle Pipe) const;

  // Queues one message for a client: false when the client is gone or Count is above
  // platform::kPipeMessageLimit (nothing is queued then).
  bool Write(TPipeHandle Pipe, const void* Buffer, size_t Count);
  bool Write(TPipeHandle Pipe, const std::string& message) { return Write(Pipe, message.data(), message.size()); }
  // Write to every client, the last first; stops at the first refusal and returns false; true
  // when every write was queued (and when there is no client).
  bool Broadcast(const void* Buffer, size_t Count);
  bool Broadcast(const std::string& message) { return Broadcast(message.data(), message.size()); }
  // Ends a client's connection: writes to it fail from now on, unsent ones are dropped, and its
  // worker closes the socket. The disconnect event follows.
  void Disconnect(TPipeHandle Pipe);

  void ClearWriteQueues();
  // Drops the oldest queued writes of each client until at most Limit remain.
  void LimitWriteQueues(int Limit);
  // Pumps the owner queue until every client's writes are on their way, at most MaxWaitSecs;
  // true when they are.
  bool WaitUntilWriteQueuesEmpty(int MaxWaitSecs);
  bool WaitUntilActive(int Milliseconds);
  // Active with a listener and its socket.
  bool PipeCreatedOK() const;
  // The socket's path while a listener exists, else empty.
  std::string GetFullPipeName() const;
  // Threads of the server now running: the listener and the workers.
  int ThreadCount() const;

  TOnPipeConnect OnPipeConnect;
  TOnPipeDisconnect OnPipeDisconnect;
  TOnPipeMessage OnPipeMessage;
  TOnPipeSent OnPipeSent;
  TOnPipeError OnPipeError;
  TOnServerStopped OnServerStopped;

 private:
  struct Client;

  void DoStartup();
  void DoShutdown();
  // Stops and joins every thread, closes the socket (removing its file) and lets the name go.
  void ReleaseAll();
  void ListenLoop();
  void AddWorkerThread(platform::UniqueFd socket);
  bool WriteLocked(size_t index, const void* Buffer, size_t Count);
  void WorkerLoop(const std::shared_ptr<Client>& client);
  // Removes the client's record (posting the disconnect event); false when it was gone already.
  bool RemoveClient(TPipeHandle Pipe);
  void WorkerEnded(const std::shared_ptr<Client>& client);
  void JoinEnded();
  void ThreadEnded();
  // Runs the event on the owner thread unless the server is gone by then.
  void Post(std::function<void(TPipeServer&)> event);
  void PostError(TPipeHandle Pipe, TPipeContext context, int code);

  platform::MessageQueue& owner_;
  // Posted events hold a weak reference: once this is reset they do nothing.
  std::shared_ptr<TPipeServer*> live_;

  std::string pipeName_ = "PipeServer";
  bool mustBeFirst_ = false;
  std::atomic<bool> active_{false};
  std::atomic<bool> inShutDown_{false};
  std::string startError_;

  mutable std::mutex critical_;  // clients_, workers_, fullName_
  std::vector<std::shared_ptr<Client>> clients_;  // the connected clients, in order of arrival
  std::vector<std::shared_ptr<Client>> workers_;  // every client whose thread is not joined yet
  std::string fullName_;
  std::pair<dev_t, ino_t> socketFile_{};  // the socket file this server made

  platform::UniqueFd killEv_;   // readable once every thread must stop
  platform::UniqueFd reapEv_;   // readable when a worker has ended
  platform::UniqueFd listenFd_;
  platform::UniqueFd lockFd_;
  std::thread listener_;
  std::atomic<bool> listenerRunning_{false};
  std::atomic<int> workerCount_{0};
};
