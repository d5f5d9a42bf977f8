#pragma once

// The simulator's two ways of being reached. Each prints the device to reach it on as the first
// line of standard output and serves until a signal, --exit-after or a hang-up ends it; the
// result is the exit status. A signal that comes while the simulator writes its first bytes to a
// line raises RunInterrupted.

#include "host/process/signal_watch.h"
#include "modem/options.h"

namespace korvex::modem {

int servePseudoTerminal(const Options& options, SignalWatch& signals);
int serveTcp(const Options& options, SignalWatch& signals);

}  // namespace korvex::modem
