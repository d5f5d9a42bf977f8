#include "host/process/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/unique_fd.h"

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
  const std::string text = inertLines(lines, charset);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace korvex
