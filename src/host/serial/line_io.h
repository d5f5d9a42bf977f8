#pragma once

// What the lines over a descriptor share: the errors that only say "not now", and the looks at a
// descriptor that never wait.

#include <cstddef>

#include "host/serial/line.h"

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
// What the line's descriptor shows now (input waiting, room to write, output drained), a hang-up
// it shows told to the line first; a line that has gone shows nothing.
LineStatus descriptorStatus(Line& line);

}  // namespace korvex
