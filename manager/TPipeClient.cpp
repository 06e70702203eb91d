/*
 * Keeps one connection to a named pipe and turns what its worker reports into Qt signals. Connect
 * polls for the pipe on the calling thread, then hands the open pipe to a worker; the worker's
 * callbacks post queued calls to this object, so the signals leave from its own thread. A
 * generation number ties the end notice to the worker that sent it.
 */
#include "manager/TPipeClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "manager/PipeClientThread.h"
#include "platform/Pipe.h"
#include "platform/PipeClient.h"

namespace hallkeeper {

// Without a QCoreApplication there is no main thread to compare with, so the check passes.
void TPipeClient::CheckMainThread(const char* what) const {
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
    throw platform::EPipeException(what);
}

TPipeClient::TPipeClient(QObject* parent) : QObject(parent) {
  CheckMainThread("Must be in main thread to create a TPipeClient.");
}

TPipeClient::~TPipeClient() {
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    // Destroying from elsewhere is the caller's fault; the worker is still stopped so nothing
    // reaches a dead object.
    qWarning("Must be in main thread to destroy a TPipeClient (Pipe:%s, Server:).", qPrintable(pipeName_));
  }
  // Set before the worker goes, because both paths that emit PipeDisconnect look at it.
  destroying_ = true;
  worker_.reset();
}

void TPipeClient::SetPipeName(const QString& name) {
  if (connected_) throw platform::EPipeException("Cannot change property when client is connected!");
  // Throws before the assignment, so a refused name leaves the old one in place.
  platform::CheckPipeName(name.toStdString());
  pipeName_ = name;
}

bool TPipeClient::Connect(int wait_ms) {
  if (inConnect_) return connected_;
  if (connected_) return true;
  inConnect_ = true;
  auto pipe = std::make_unique<platform::PipeClient>();
  QElapsedTimer waited;
  waited.start();
  // The first attempt is made even when wait_ms is 0. With 120 and quick failures, attempts fall
  // at about 0, 50, 100 and 150 ms; the thread sleeps in between and handles no events.
  bool ok;
  while (!(ok = pipe->Connect(pipeName_.toStdString())) && waited.elapsed() < wait_ms) QThread::msleep(50);
  if (ok) {
    const uint64_t generation = ++generation_;
    TPipeClientThread::Events events;
    // Each event crosses to the main thread; one for an object gone meanwhile is dropped there.
    events.Received = [this](const std::string& m) {
      // The queued call runs after this callback has returned, so it carries its own copy of the
      // bytes.
      QByteArray bytes(m.data(), static_cast<qsizetype>(m.size()));
      QMetaObject::invokeMethod(this, [this, bytes] { emit PipeMessage(bytes); }, Qt::QueuedConnection);
    };
    events.Sent = [this](size_t n) {
      QMetaObject::invokeMethod(this, [this, n] { emit PipeSent(n); }, Qt::QueuedConnection);
    };
    events.Error = [this](const std::string& e) {
      QString text = QString::fromStdString(e);
      QMetaObject::invokeMethod(this, [this, text] { emit PipeError(text); }, Qt::QueuedConnection);
    };
    // The generation is captured by value: after a reconnect has moved generation_ from 1 to 2, a
    // late notice from worker 1 still says 1 and is ignored.
    events.Ended = [this, generation] {
      QMetaObject::invokeMethod(this, [this, generation] { WorkerTerminated(generation); }, Qt::QueuedConnection);
    };
    worker_ = std::make_unique<TPipeClientThread>(std::move(pipe), std::move(events));
    connected_ = true;
  }
  inConnect_ = false;
  return connected_;
}

void TPipeClient::WorkerTerminated(uint64_t generation) {
  if (!worker_ || generation != generation_) return;  // an older worker, already taken down
  worker_.reset();
  connected_ = false;
  if (!destroying_) emit PipeDisconnect();
}

void TPipeClient::Disconnect(bool canWait) {
  if (!connected_) return;
  (void)canWait;  // stopping the worker never takes longer than one write
  // With worker_ empty, an end notice still in the queue finds nothing to do, so PipeDisconnect is
  // not emitted twice.
  worker_.reset();
  connected_ = false;
  if (!destroying_) emit PipeDisconnect();
}

bool TPipeClient::Write(const std::string& message) {
  if (!connected_ || !worker_) return false;
  return worker_->Write(message);
}

bool TPipeClient::Busy() const { return worker_ && (worker_->Running() || worker_->Queued() > 0); }

}  // namespace hallkeeper
