#pragma once

// Standard output as the held console output meets it: writes that never wait, and a wait for
// room that a signal ends at once (host/wait.h).

#include "console/held_output.h"
#include "host/process/signal_watch.h"
#include "host/unique_fd.h"

namespace korvex {

class DescriptorChannel : public OutputChannel {
 public:
  // Writes to standard output `fd` through a descriptor of its own that never blocks where the
  // host gives one (a terminal or a pipe opened anew); a regular file or a device is written
  // directly; anything else is written in pieces small enough to fit when poll() finds room.
  DescriptorChannel(int fd, SignalWatch& signals);

  std::optional<std::size_t> writeSome(std::string_view bytes) override;
  Readiness waitWritable(Millis limit) override;

 private:
  enum class Kind { ownNonBlocking, neverWaits, inPieces };

  UniqueFd own_;
  int fd_;
  SignalWatch& signals_;
  Kind kind_;
};

}  // namespace korvex
