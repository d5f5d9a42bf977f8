#pragma once

// A line that owns one descriptor of its own, a serial device's or a connection's, and marks
// itself gone once the device has gone away.

#include <cstddef>
#include <utility>

#include "host/serial/line.h"
#include "host/unique_fd.h"

namespace korvex {

class DescriptorLine : public Line {
 public:
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

  int fd() const override { return fd_.get(); }
  bool gone() const override { return gone_; }
  // Reads what is waiting and drops it, in a bounded number of reads: a device that never runs
  // dry (/dev/zero) is not read forever.
  void discardInput() override;

 protected:
  explicit DescriptorLine(UniqueFd fd) : fd_(std::move(fd)) {}
  void markGone() { gone_ = true; }
  // Before the end of the line, for what must come after the close.
  void closeDescriptor() { fd_.reset(); }

 private:
  UniqueFd fd_;
  bool gone_ = false;
};

}  // namespace korvex
