#pragma once

// The few blocking-free write helpers the simulator's transports share.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/unique_fd.h"

namespace korvex::modem {

using korvex::UniqueFd;

// Throws std::system_error for the current errno.
[[noreturn]] void throwErrno(const std::string& what);

void makeNonBlocking(int fd);

// Writes every byte to a non-blocking descriptor, waiting for room at most `limit` in all.
void writeAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit);

// One write of what a non-blocking descriptor takes now: the count taken (0 when it is full), or
// nothing when its peer has gone.
std::optional<std::size_t> writeSome(int fd, std::string_view bytes);

}  // namespace korvex::modem
