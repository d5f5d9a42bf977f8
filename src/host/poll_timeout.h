#pragma once

#include <algorithm>

#include "clock/clock.h"

namespace korvex {

// What is left of a wait as a poll() time-out: never negative, and at most a minute so that a
// far deadline is reached in several polls.
inline int pollTimeoutFor(Millis left) {
  return static_cast<int>(std::clamp<Millis::rep>(left.count(), 0, 60'000));
}

}  // namespace korvex
