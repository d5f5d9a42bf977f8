#pragma once

// Deadlines for the support library's waits, which all sleep in poll() until an event or the
// deadline.

#include <algorithm>
#include <chrono>
#include <climits>

namespace korvex::support {

using Millis = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// What is left of the time up to `deadline` as a poll() time-out: never negative, at most `cap`.
inline int pollTimeoutUntil(SteadyClock::time_point deadline, Millis cap = Millis(INT_MAX)) {
  auto left = std::chrono::ceil<Millis>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp(left, Millis(0), cap).count());
}

}  // namespace korvex::support
