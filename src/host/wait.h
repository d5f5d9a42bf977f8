#pragma once

// The one wait of the host layer: sleep until a descriptor is ready, a signal has come, or a
// deadline has passed, whichever is first. Nothing else in the host layer (nor in the tools built
// on it) calls poll() to wait, so every wait ends at once when the run is asked to end, and none
// of them is a busy loop.

#include <span>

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

// One descriptor of a wait for several, and what the wait found on it.
struct Watched {
  int fd = -1;  // a negative one is left out of the wait
  Awaited awaited = Awaited::input;
  bool ready = false;   // set by the wait: it can be read or written without waiting
  bool hungUp = false;  // set by the wait: it reported a hang-up or an error
};

// A deadline that never comes: the wait ends only for a descriptor or a signal.
inline constexpr Millis noDeadline = Millis::max();

// waitFor() over several descriptors (one may appear twice, once for input and once for
// output): ends with `ready` once at least one of them is ready or has hung up, each entry then
// telling what was found on it; otherwise with `signal` or `deadline` as waitFor() does, every
// entry's findings cleared.
WaitEnd waitForAny(std::span<Watched> watched, SignalWatch& signals, Millis deadline);

// Sleeps until `deadline` or an ending signal; raises RunInterrupted for the signal.
void sleepUntil(SignalWatch& signals, Millis deadline);

}  // namespace korvex
