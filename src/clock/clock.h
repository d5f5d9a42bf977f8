#pragma once

// Time as a run sees it: the time of day for the settle wait and the log's stamps, the monotonic
// elapsed time for every deadline.

#include <chrono>
#include <cstdint>

namespace korvex {

// A point on the monotonic elapsed-time scale, or a span of it.
using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day in hundredths of a second since midnight, 0 to 8639999.
  virtual std::int32_t timeOfDay() = 0;
  // Monotonic elapsed time, unaffected by midnight or by setting the clock.
  virtual Millis elapsed() = 0;
  // Gives up the time slice for the given span.
  virtual void sleepFor(Millis span) = 0;
};

}  // namespace korvex
