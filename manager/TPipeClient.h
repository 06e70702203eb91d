#pragma once
// The manager's connection to the server's named pipe. Created, used and destroyed on the main
// thread; its worker (TPipeClientThread) reads and writes, and every event reaches the main thread
// as a signal through the event loop.
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace hallkeeper {

class TPipeClientThread;

class TPipeClient : public QObject {
  Q_OBJECT

 public:
  // Throws platform::EPipeException "Must be in main thread to create a TPipeClient." elsewhere.
  explicit TPipeClient(QObject* parent = nullptr);
  ~TPipeClient() override;

  const QString& PipeName() const { return pipeName_; }
  // Throws EPipeException "Cannot change property when client is connected!" while connected, and
  // "Invalid pipe name specified!" for a name the pipe layer refuses.
  void SetPipeName(const QString& name);
  bool Connected() const { return connected_; }

  // Connects, trying for up to wait_ms while nobody serves the pipe yet. Returns Connected(); a
  // call while another Connect of this object runs returns at once.
  bool Connect(int wait_ms);
  // Ends the connection; PipeDisconnect follows. Without canWait the worker is left to end by
  // itself.
  void Disconnect(bool canWait);
  // Queues one message; false (nothing queued) when not connected.
  bool Write(const std::string& message);
  // Writes queued and not yet sent, or a worker that has not ended.
  bool Busy() const;

 signals:
  void PipeMessage(const QByteArray& message);
  void PipeDisconnect();
  void PipeError(const QString& error);
  void PipeSent(qulonglong bytes);

 private:
  void WorkerTerminated(uint64_t generation);
  void CheckMainThread(const char* what) const;

  QString pipeName_ = QStringLiteral("PipeServer");
  bool connected_ = false;
  bool inConnect_ = false;
  bool destroying_ = false;
  std::unique_ptr<TPipeClientThread> worker_;
  uint64_t generation_ = 0;  // of the current worker
};

}  // namespace hallkeeper
