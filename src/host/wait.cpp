#include "host/wait.h"

#include <poll.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <vector>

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

WaitEnd waitForAny(std::span<Watched> watched, SignalWatch& signals, Millis deadline) {
  // The few descriptors of a wait are kept in place; the heap only holds a long list.
  std::array<pollfd, 8> inPlace{};
  std::vector<pollfd> onHeap;
  std::span<pollfd> watch(inPlace.data(), watched.size() + 1);
  if (watch.size() > inPlace.size()) {
    onHeap.resize(watch.size());
    watch = onHeap;
  }
  watch[0] = {signals.fd(), POLLIN, 0};
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const short wanted = watched[i].awaited == Awaited::input ? POLLIN : POLLOUT;
    watch[i + 1] = {watched[i].fd, wanted, 0};
  }
  for (Watched& entry : watched) entry.ready = entry.hungUp = false;
  for (;;) {
    if (signals.pending()) return WaitEnd::signal;
    const Millis left = deadline - monotonicNow();
    const int ready = poll(watch.data(), watch.size(), pollTimeoutFor(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // poll() refuses the descriptors (too many, no memory for them): wait without them.
      if (watch.size() > 1) {
        watch = watch.first(1);
        continue;
      }
      restFor(left);
      if (signals.pending()) return WaitEnd::signal;
      return WaitEnd::deadline;
    }
    bool found = false;
    for (std::size_t i = 1; i < watch.size(); ++i) {
      Watched& entry = watched[i - 1];
      entry.hungUp = (watch[i].revents & kHangUp) != 0;
      entry.ready = (watch[i].revents & watch[i].events) != 0;
      found = found || entry.hungUp || entry.ready;
    }
    if (found) return WaitEnd::ready;
    // The signal pipe is read by pending() at the top; a stop leaves nothing pending.
    if (watch[0].revents == 0 && left.count() <= 0) return WaitEnd::deadline;
  }
}

WaitEnd waitFor(int fd, Awaited awaited, SignalWatch& signals, Millis deadline) {
  Watched one{fd, awaited};
  const WaitEnd end = waitForAny(std::span(&one, 1), signals, deadline);
  if (end != WaitEnd::ready) return end;
  return one.hungUp ? WaitEnd::hungUp : WaitEnd::ready;
}

void sleepUntil(SignalWatch& signals, Millis deadline) {
  while (waitFor(-1, Awaited::input, signals, deadline) != WaitEnd::deadline) signals.check();
}

}  // namespace korvex
