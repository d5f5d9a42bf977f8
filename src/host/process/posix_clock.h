#pragma once

#include "clock/clock.h"
#include "host/process/signal_watch.h"

namespace korvex {

// Now on the monotonic scale that every deadline of the host layer uses.
Millis monotonicNow();

// The host's clock: local time of day to hundredths, and the monotonic elapsed time.
class PosixClock : public Clock {
 public:
  explicit PosixClock(SignalWatch& signals) : signals_(signals) {}
  std::int32_t timeOfDay() override;
  Millis elapsed() override { return monotonicNow(); }
  void sleepFor(Millis span) override;

 private:
  SignalWatch& signals_;
};

}  // namespace korvex
