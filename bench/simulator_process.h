#pragma once

// The modem simulator as the benchmarks start it: korvex-modem with the options given, its
// device read from the first line it prints, stopped by SIGTERM when the object goes away.

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/unique_fd.h"

namespace korvex::bench {

class SimulatorProcess {
 public:
  explicit SimulatorProcess(const std::vector<std::string>& options);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // The value for KORVEX_COM1; empty when the simulator named none.
  const std::string& device() const { return device_; }

 private:
  UniqueFd nothing_;
  pid_t pid_ = -1;
  // Kept open while the simulator runs, so that nothing it prints can end it by SIGPIPE.
  UniqueFd output_;
  std::string device_;
};

}  // namespace korvex::bench
