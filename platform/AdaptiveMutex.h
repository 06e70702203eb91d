#pragma once
// A mutex for locks held about a microsecond by many threads at once (the money lock, the accounts
// queue): a thread that finds it held spins a little before it sleeps, as the system library's
// adaptive mutex does, since being put to sleep and woken costs far more than such a hold. Not
// recursive. Lockable, so std::lock_guard and std::unique_lock take it, and a
// std::condition_variable_any waits on it.
#include <pthread.h>

namespace platform {

class AdaptiveMutex {
 public:
  AdaptiveMutex();
  ~AdaptiveMutex();
  AdaptiveMutex(const AdaptiveMutex&) = delete;
  AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

  void lock() { pthread_mutex_lock(&m_); }
  bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
  void unlock() { pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t m_;
};

}  // namespace platform
