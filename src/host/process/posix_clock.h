#pragma once

#include <ctime>

#include "clock/clock.h"
#include "host/process/signal_watch.h"

namespace korvex {

// Now on the monotonic scale that every deadline of the host layer uses.
Millis monotonicNow();

// The host's clock: local time of day to hundredths, and the monotonic elapsed time.
class PosixClock : public Clock {
 public:
  explicit PosixClock(SignalWatch& signals) : signals_(signals) {}
  // Read anew at each call; the conversion to the local time of day is made only when the
  // second has changed since the last call (the lines of a long report share a few seconds).
  std::int32_t timeOfDay() override;
  Millis elapsed() override { return monotonicNow(); }
  void sleepFor(Millis span) override;

 private:
  SignalWatch& signals_;
  // The last second converted, and its local time of day in seconds since midnight.
  std::time_t convertedSecond_ = -1;
  std::int32_t secondOfDay_ = 0;
};

}  // namespace korvex
