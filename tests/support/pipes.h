#pragma once

// Pipes between a test and the processes it starts.

#include <optional>
#include <string>
#include <utility>

#include "host/unique_fd.h"
#include "support/deadline.h"

namespace korvex::support {

// A pipe whose ends close on exec; a forked child without exec keeps both. Used as a gate
// between processes: one end signals with a byte or by closing, the other waits for it.
struct Pipe {
  // Throws std::system_error when no pipe can be made.
  Pipe();

  void closeRead() { readEnd.reset(); }
  void closeWrite() { writeEnd.reset(); }
  // True when a byte came within the time-out; false at end of file or time-out.
  bool awaitByte(Millis timeout = Millis(20'000));
  // Blocks until every write end is closed (or a byte comes).
  void awaitClose();
  // Writes one byte into the pipe.
  void signal();

  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// Reads `fd` until a line end comes: the line without it, or nothing when the other end closed
// or the time-out passed first. Bytes after the line end are lost.
std::optional<std::string> readLine(int fd, Millis timeout);

}  // namespace korvex::support
