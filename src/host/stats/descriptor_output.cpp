#include "host/stats/descriptor_output.h"

#include <unistd.h>

#include <cerrno>

namespace korvex::stats {

namespace {

constexpr std::size_t bufferSize = std::size_t{256} * 1024;

}  // namespace

DescriptorOutput::~DescriptorOutput() {
  flush();
}

void DescriptorOutput::write(std::string_view bytes) {
  if (failure_) return;
  if (buffer_.size() + bytes.size() > bufferSize) {
    flush();
    if (bytes.size() >= bufferSize) {
      writeOut(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void DescriptorOutput::flush() {
  if (!buffer_.empty()) writeOut(buffer_);
  buffer_.clear();
}

void DescriptorOutput::writeOut(std::string_view bytes) {
  while (!bytes.empty() && !failure_) {
    const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      failure_ = HostReason{name_, wrote < 0 ? errno : EIO, {}};
    }
  }
}

}  // namespace korvex::stats
