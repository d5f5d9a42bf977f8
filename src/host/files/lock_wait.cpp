/*
 * Paces the retries for a lock with growing sleeps against one deadline fixed at construction.
 */
#include "host/files/lock_wait.h"

#include <algorithm>
#include <thread>

#include "host/process/posix_clock.h"

namespace korvex {

namespace {

constexpr Millis kLongestSleep{100};

}  // namespace

LockWait::LockWait(Clock* clock) : clock_(clock), deadline_(now() + limit) {}

Millis LockWait::now() {
  return clock_ ? clock_->elapsed() : monotonicNow();
}

bool LockWait::beforeNextTry() {
  Millis left = deadline_ - now();
  if (left <= Millis(0)) return false;
  Millis span = std::min(interval_, left);
  if (clock_) {
    clock_->sleepFor(span);
  } else {
    std::this_thread::sleep_for(span);
  }
  // Successive sleeps are 2, 4, 8, 16, 32, 64 and then 100 ms, the last one cut to the time left.
  interval_ = std::min(interval_ * 2, kLongestSleep);
  return true;
}

}  // namespace korvex
