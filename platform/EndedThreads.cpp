/*
 * Hands the list of ended threads over by swapping, so that the slow joins run on the caller's own
 * copy, outside the pool's lock.
 */
#include "platform/EndedThreads.h"

#include <utility>

namespace platform {

EndedThreads EndedThreads::AddSelf(std::thread* own) {
  // Room first: should it fail, nothing is taken or moved yet.
  std::vector<Entry> mine;
  mine.reserve(1);
  Entry self;
  if (own && own->joinable())
    self.own = std::move(*own);
  else
    self.handle = pthread_self();
  mine.push_back(std::move(self));
  EndedThreads earlier;
  earlier.threads_.swap(threads_);
  // The caller is now listed but absent from what it gets back, so it never joins itself.
  threads_.swap(mine);
  return earlier;
}

EndedThreads EndedThreads::TakeAll() {
  EndedThreads all;
  all.threads_.swap(threads_);
  return all;
}

void EndedThreads::JoinAll() {
  for (Entry& t : threads_) {
    if (t.own.joinable())
      t.own.join();
    else
      pthread_join(t.handle, nullptr);
  }
  threads_.clear();
}

}  // namespace platform
