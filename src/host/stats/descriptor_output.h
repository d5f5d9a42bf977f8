#pragma once

// Standard output for korvex-stats, buffered into few large writes. The first failed write (a
// full disk, a closed pipe with SIGPIPE ignored) is kept, and what follows is dropped.

#include <optional>
#include <string>

#include "stats/stats_run.h"

namespace korvex::stats {

class DescriptorOutput : public StatsOutput {
 public:
  explicit DescriptorOutput(int fd, std::string name = "standard output")
      : fd_(fd), name_(std::move(name)) {}
  ~DescriptorOutput() override;

  void write(std::string_view bytes) override;
  void flush() override;
  const std::optional<HostReason>& failure() const override { return failure_; }

 private:
  void writeOut(std::string_view bytes);

  int fd_;
  std::string name_;
  std::string buffer_;
  std::optional<HostReason> failure_;
};

}  // namespace korvex::stats
