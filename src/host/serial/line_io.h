#pragma once

// What the lines over a descriptor share: the errors that only say "not now", and the looks at a
// descriptor that never wait.

#include <cstddef>

namespace korvex {

// EAGAIN, EINTR and the like: try later. Every other error means the device is no longer there.
bool isMomentaryError(int error);
// Bytes received and not yet read (FIONREAD); 0 when the descriptor cannot tell.
std::size_t inputPending(int fd);
// Bytes written and not yet gone (TIOCOUTQ, which on Linux also answers for a TCP socket with
// what the peer has not acknowledged); false when the descriptor cannot tell.
bool outputQueuedOn(int fd);
// poll()'s answer for `events` now, without waiting; 0 when nothing is ready.
short readyNow(int fd, short events);

}  // namespace korvex
