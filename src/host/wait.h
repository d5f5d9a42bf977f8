#pragma once

// The one wait of the host layer: sleep until a descriptor is ready, a signal has come, or a
// deadline has passed, whichever is first. Nothing else in the host layer calls poll() to wait,
// so every wait ends at once when the run is asked to end, and none of them is a busy loop.

#include "clock/clock.h"
#include "host/process/signal_watch.h"

namespace korvex {

// What the descriptor of a wait is watched for.
enum class Awaited { input, output };

// How a wait ended.
enum class WaitEnd {
  ready,     // the descriptor can be read or written without waiting
  hungUp,    // it reported a hang-up or an error; input may still be waiting on it
  signal,    // a signal that ends the run has come (SignalWatch::check() raises it)
  deadline,  // the deadline has passed
};

// Sleeps until `fd` is ready for `awaited`, `signals` has an ending signal, or `deadline` (on
// the monotonic scale of monotonicNow()) has passed. A negative `fd` waits for the signal or the
// deadline alone. A signal that has already come ends the wait before it sleeps; one that only
// stops the process is dealt with by `signals` and the wait goes on. An interrupted or failing
// poll() never ends the wait early: it is repeated (without the descriptor, when poll() refuses
// it) for what is left. A deadline already passed looks once and returns.
WaitEnd waitFor(int fd, Awaited awaited, SignalWatch& signals, Millis deadline);

// Sleeps until `deadline` or an ending signal; raises RunInterrupted for the signal.
void sleepUntil(SignalWatch& signals, Millis deadline);

}  // namespace korvex
