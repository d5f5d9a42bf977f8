/*
 * Passes single bytes and lines between processes over blocking pipes, with poll() in front of the
 * reads that have a time-out. Time-outs become one deadline at the start, so retries after a
 * signal do not lengthen them.
 */
#include "support/pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/system_failure.h"

namespace korvex::support {

Pipe::Pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) fail("pipe2");
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
}

bool Pipe::awaitByte(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (true) {
    pollfd entry{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, pollTimeoutUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // One descriptor is watched, so 1 means a byte or a hang-up, and 0 that the time ran out.
    if (ready != 1) return false;
    char byte = 0;
    const ssize_t count = ::read(readEnd.get(), &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 is the end of file, which comes only when every write end is closed, this
    // process's own included.
    return count == 1;
  }
}

void Pipe::awaitClose() {
  char byte = 0;
  // A caller that still holds its own write end keeps the pipe open, so it has to call
  // closeWrite() first.
  while (::read(readEnd.get(), &byte, 1) < 0 && errno == EINTR) {
  }
}

void Pipe::signal() {
  while (::write(writeEnd.get(), "!", 1) < 0 && errno == EINTR) {
  }
}

std::optional<std::string> readLine(int fd, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, pollTimeoutUntil(deadline)) == 0) return std::nullopt;
    char chunk[256];
    ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    line.append(chunk, static_cast<std::size_t>(count));
  }
  // A line may come in several reads and is gathered first; "held\nmore" gives "held".
  return line.substr(0, line.find('\n'));
}

}  // namespace korvex::support
