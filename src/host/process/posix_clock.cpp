/*
 * Supplies monotonic time for waits and local wall-clock time in hundredths, converting to local
 * time only when the second changes.
 */
#include "host/process/posix_clock.h"

#include <time.h>

#include <algorithm>

#include "host/wait.h"

namespace korvex {

Millis monotonicNow() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

std::int32_t PosixClock::timeOfDay() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != convertedSecond_) {
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    // A leap second, 60, counts as 59, so 23:59:60 gives 86399 and stays within the day.
    secondOfDay_ = (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
    convertedSecond_ = now.tv_sec;
  }
  return secondOfDay_ * 100 + static_cast<std::int32_t>(now.tv_nsec / 10'000'000);
}

void PosixClock::sleepFor(Millis span) {
  sleepUntil(signals_, monotonicNow() + std::max(span, Millis{0}));
}

}  // namespace korvex
