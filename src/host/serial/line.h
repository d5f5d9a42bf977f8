#pragma once

// One open port of the host's FOSSIL stand-in, whatever carries it: a serial device (serial
// port, USB adapter, pseudo-terminal) or a network serial server. A line never blocks, and once
// its device has gone away (unplugged, hung up, closed or reset by the peer) it reads nothing and
// swallows every write, so nothing above can spin or hang on it. While the run is stopped (job
// control) a line gives back what it changed on its device and takes it again afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/process/stop_participant.h"
#include "text/run_error.h"

namespace korvex {

struct LineStatus {
  bool inputWaiting = false;
  bool roomToWrite = true;
  bool outputEmpty = true;
  bool carrier = false;  // false also when the device cannot tell
};

class Line : public StopParticipant {
 public:
  // The descriptor that a wait for the line's input watches.
  virtual int fd() const = 0;
  virtual bool gone() const = 0;
  // What is waiting, at most `into.size()` bytes; 0 when nothing is.
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;
  // How many of the bytes the line took without waiting; all of them once it has gone.
  virtual std::size_t write(std::span<const std::uint8_t> bytes) = 0;
  virtual LineStatus status() = 0;
  // Bytes written that have not yet left the host.
  virtual bool outputQueued() = 0;
  // A wait on fd() ended with a hang-up or an error: the line is gone once nothing is left to
  // read.
  virtual void hangUpSeen() = 0;
  // Drops whatever has arrived and not been read: what is left of the call or of an earlier
  // command, or a server's greeting.
  virtual void discardInput() = 0;
  // Why the device went away, for the line on standard error ("closed by the server: Port
  // already in use"), without a subject; nothing while it is there or where it cannot tell.
  virtual std::optional<HostReason> goneReason() const { return std::nullopt; }
};

}  // namespace korvex
