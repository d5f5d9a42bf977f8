#include "host/process/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/unique_fd.h"
#include "host/write_all.h"

namespace korvex {

void keepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    UniqueFd opened(open("/dev/null", O_RDWR));
    // The lowest free number is taken: usually `fd` itself, which then stays open.
    if (opened.get() == fd) {
      opened.release();
    } else if (opened) {
      dup2(opened.get(), fd);
    }
  }
}

void writeLines(int fd, const std::vector<std::string>& lines, TerminalCharset charset) {
  // Nothing is left to tell of a failure here: these are the run's last words.
  writeAll(fd, inertLines(lines, charset));
}

}  // namespace korvex
