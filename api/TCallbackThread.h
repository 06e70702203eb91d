#pragma once
// The poster of the callback queue, "DX_Callback": takes the records off CallbackManager one at a
// time and posts each to CallbackURL as a form (each Name=Value line one field), with the password
// appended when CallbackPassword is set. A post that fails is tried once more; then the record is
// dropped, and one error line marks the first failure of a run and one the first success after it.
// While the receiver fails, the next waiting record goes kRetryMs later; with nothing queued the
// poster sleeps until a record (or a reset, or its end) wakes it.
//
// HTTPS callbacks need TLS 1.2 or newer and a verified peer (certificate chain and host name). An
// operator whose receiver has a self-signed certificate puts it (PEM) at the data folder's
// "SSL/CallbackCA.pem": when that file exists it is the only trust for callbacks.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class TCallbackThread {
 public:
  TCallbackThread();
  // Stops the thread when still running.
  ~TCallbackThread();
  TCallbackThread(const TCallbackThread&) = delete;
  TCallbackThread& operator=(const TCallbackThread&) = delete;

  // Sets the terminate flag, wakes the thread through the queue's pause event and waits for it (a
  // post in progress finishes first).
  void Stop();

  static constexpr uint32_t kRetryMs = 1000;

 private:
  void Execute();
  // One post of the form; empty on success, else the failure text.
  std::string Post(const std::string& url, const std::string& body);

  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// The game server's start and stop (service/): the poster lives while the game server runs.
void StartCallbackThread();
void StopCallbackThread();
// The trust file for callback receivers with certificates of their own, under the data folder.
std::string CallbackTrustFile();
