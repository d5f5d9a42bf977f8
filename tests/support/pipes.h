#pragma once

// Pipes between a test and the processes it starts.

#include <optional>
#include <string>
#include <utility>

#include "host/unique_fd.h"
#include "support/deadline.h"

namespace korvex::support {

struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// Both ends close on exec; throws std::system_error when no pipe can be made.
Pipe makePipe();

// Reads `fd` until a line end comes: the line without it, or nothing when the other end closed
// or the time-out passed first. Bytes after the line end are lost.
std::optional<std::string> readLine(int fd, Millis timeout);

}  // namespace korvex::support
