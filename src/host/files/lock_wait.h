#pragma once

// How long a log lock that another program holds is waited for: tried again until it can be had,
// for at most 5 seconds in all from the open, as DOS retried a sharing violation. Between tries
// the run sleeps, a little longer each time, and never spins.

#include "clock/clock.h"

namespace korvex {

class LockWait {
 public:
  static constexpr Millis limit{5000};

  // The time starts now. Without a clock: the host's monotonic clock and plain sleeps.
  explicit LockWait(Clock* clock);

  // Sleeps until the next try and gives true; false, without sleeping, once the time is up.
  bool beforeNextTry();
  // Whether the time is up.
  bool expired() { return now() >= deadline_; }

 private:
  Millis now();

  Clock* clock_;
  Millis deadline_;
  Millis interval_{2};
};

}  // namespace korvex
