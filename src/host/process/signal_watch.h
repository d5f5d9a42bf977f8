#pragma once

// SIGTERM, SIGINT and SIGHUP end a run as the fatal end does. Their handler does no work: it
// writes the signal's number into a pipe. Every wait of the host layer (host/wait.h) also
// watches that pipe and ends when a signal has come, and check() raises RunInterrupted, so the
// run unwinds, restores the line and the terminal and ends. SIGPIPE is ignored: a closed pipe on
// standard output or a reset TCP peer is seen as an error of the write, never as a signal.

#include "host/unique_fd.h"

namespace korvex {

class SignalWatch {
 public:
  // Installs the handlers; only one watch may exist at a time.
  SignalWatch();
  // Puts the previous handlers back.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable once a signal has come; for poll() beside a device.
  int fd() const { return readEnd_.get(); }
  // Takes what the pipe holds; true once a signal that ends the run has come (now or before).
  bool pending();
  // Raises RunInterrupted when a signal has come (now or before).
  void check();

 private:
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  int caught_ = 0;
};

}  // namespace korvex
