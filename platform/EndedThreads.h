#pragma once
// The threads of a pool that have counted themselves out and are yet to be joined. A thread's
// thread-local destructors run after its body has returned: a pool that only counted its threads
// out let its stop return while one of them could still be running them, and so while the program
// went on to exit, whose exit handlers free what those destructors use (the crypto library's
// state). A pool joins its ended threads instead: each thread that ends joins the ones that ended
// before it, and the stop joins the rest, so that it returns once each thread is wholly gone.
#include <pthread.h>

#include <thread>
#include <vector>

namespace platform {

class EndedThreads {
 public:
  // Under the pool's lock, as the calling thread counts itself out: adds it (own: its std::thread
  // object, for a thread that has one) and gives back the ones added before, which the caller joins
  // after the lock (JoinAll).
  EndedThreads AddSelf(std::thread* own = nullptr);
  // Under the pool's lock, once no thread of the pool is left to count itself out (the stop).
  EndedThreads TakeAll();
  // Outside the pool's lock.
  void JoinAll();

 private:
  struct Entry {
    pthread_t handle{};
    std::thread own;  // joinable when the thread is known by its std::thread object
  };
  std::vector<Entry> threads_;
};

}  // namespace platform
