/*
 * Collects small writes in one string and passes them to the descriptor when the next piece would
 * take it past 256 KiB, on flush, or at destruction.
 */
#include "host/stats/descriptor_output.h"

#include "host/write_all.h"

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
    // The buffer is empty by now, so a piece this large goes out directly, in order and without a
    // copy.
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
  if (failure_) return;
  if (const int error = writeAll(fd_, bytes); error != 0) failure_ = HostReason{name_, error, {}};
}

}  // namespace korvex::stats
