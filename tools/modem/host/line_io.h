#pragma once

// The few blocking-free writes the simulator's transports share, and how they fail: every
// failure of the host is a HostFailure with the system's reason, ended in main.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/process/signal_watch.h"
#include "host/unique_fd.h"

namespace korvex::modem {

using korvex::UniqueFd;

// Raises HostFailure for `subject` with the current errno as its reason.
[[noreturn]] void raiseSystemFailure(std::string subject);

// Non-blocking and closed on exec.
void makeNonBlocking(int fd);

// Writes every byte to a non-blocking descriptor, waiting for room at most `limit` in all.
// Raises HostFailure when the descriptor fails or takes no more within the limit, and
// RunInterrupted when a signal ends the simulator first.
void writeAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                    SignalWatch& signals);

// One write of what a non-blocking descriptor takes now: the count taken (0 when it is full), or
// nothing when its peer has gone.
std::optional<std::size_t> writeSome(int fd, std::string_view bytes);

}  // namespace korvex::modem
