/*
 * Each pass drops the bytes just written from the front of the view, so a retry continues where
 * the last write stopped.
 */
#include "host/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace korvex {

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      return wrote < 0 ? errno : EIO;
    }
  }
  return 0;
}

}  // namespace korvex
