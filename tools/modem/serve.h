#pragma once

// The simulator's two ways of being reached. Each prints the device to reach it on as the first
// line of standard output and serves until a signal, --exit-after or a hang-up ends it; the
// result is the exit status.

#include "options.h"
#include "signal_pipe.h"

namespace korvex::modem {

int servePseudoTerminal(const Options& options, const SignalPipe& signals);
int serveTcp(const Options& options, const SignalPipe& signals);

}  // namespace korvex::modem
