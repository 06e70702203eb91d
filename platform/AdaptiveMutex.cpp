/*
 * Sets up the pthread mutex with the adaptive type, and destroys it together with the object.
 */
#include "platform/AdaptiveMutex.h"

namespace platform {

AdaptiveMutex::AdaptiveMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&m_, &attr);
  pthread_mutexattr_destroy(&attr);
}

AdaptiveMutex::~AdaptiveMutex() { pthread_mutex_destroy(&m_); }

}  // namespace platform
