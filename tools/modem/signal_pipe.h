#pragma once

// SIGTERM and SIGINT end the simulator: their handler writes a byte into a pipe that every wait
// polls beside the line. SIGPIPE is ignored, so a vanished client shows as a failed write.

#include "posix_io.h"

namespace korvex::modem {

class SignalPipe {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int fd() const { return readEnd_.get(); }

 private:
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
};

}  // namespace korvex::modem
