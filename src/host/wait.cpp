#include "host/wait.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "host/poll_timeout.h"
#include "host/process/posix_clock.h"

namespace korvex {

namespace {

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

// The last resort when poll() itself cannot run: a plain sleep, which a signal still cuts short.
void restFor(Millis left) {
  if (left.count() <= 0) return;
  const timespec span{static_cast<time_t>(left.count() / 1000),
                      static_cast<long>(left.count() % 1000) * 1'000'000};
  nanosleep(&span, nullptr);
}

}  // namespace

WaitEnd waitFor(int fd, Awaited awaited, SignalWatch& signals, Millis deadline) {
  const short wanted = awaited == Awaited::input ? POLLIN : POLLOUT;
  for (;;) {
    if (signals.pending()) return WaitEnd::signal;
    const Millis left = deadline - monotonicNow();
    pollfd watch[2] = {{signals.fd(), POLLIN, 0}, {fd, wanted, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    const int ready = poll(watch, count, pollTimeoutFor(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (fd >= 0) {
        fd = -1;
        continue;
      }
      restFor(left);
      if (signals.pending()) return WaitEnd::signal;
      return WaitEnd::deadline;
    }
    if (count == 2 && (watch[1].revents & kHangUp) != 0) return WaitEnd::hungUp;
    if (count == 2 && (watch[1].revents & wanted) != 0) return WaitEnd::ready;
    // The signal pipe is read by pending() at the top; a stop leaves nothing pending.
    if (watch[0].revents == 0 && left.count() <= 0) return WaitEnd::deadline;
  }
}

void sleepUntil(SignalWatch& signals, Millis deadline) {
  while (waitFor(-1, Awaited::input, signals, deadline) != WaitEnd::deadline) signals.check();
}

}  // namespace korvex
