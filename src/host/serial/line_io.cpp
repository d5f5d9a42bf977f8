/*
 * Sorts errors into passing and final ones, and looks at a descriptor without waiting.
 */
#include "host/serial/line_io.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvex {

bool isMomentaryError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ENOBUFS ||
         error == ENOMEM;
}

std::size_t inputPending(int fd) {
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0 || pending < 0) return 0;
  return static_cast<std::size_t>(pending);
}

bool outputQueuedOn(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

short readyNow(int fd, short events) {
  pollfd watch{fd, events, 0};
  return poll(&watch, 1, 0) > 0 ? watch.revents : short{0};
}

LineStatus descriptorStatus(Line& line) {
  // The default status shows room to write and empty output, so a caller does not wait for a line
  // that has gone.
  if (line.gone()) return {};
  const short events = readyNow(line.fd(), POLLIN | POLLOUT);
  // The line decides for itself whether a hang-up means gone, so it is asked again below; one that
  // stays still reports its unread input.
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) line.hangUpSeen();
  if (line.gone()) return {};
  LineStatus status;
  status.inputWaiting = inputPending(line.fd()) > 0;
  status.roomToWrite = (events & POLLOUT) != 0;
  status.outputEmpty = !line.outputQueued();
  return status;
}

}  // namespace korvex
