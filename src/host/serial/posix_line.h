#pragma once

// One open port of the host's FOSSIL stand-in: a serial device (serial port, USB adapter,
// pseudo-terminal), a plain byte stream such as a FIFO, or a TCP connection. It never blocks,
// and once the device has gone away (unplugged, hung up, closed or reset by the peer) it reads
// nothing and swallows every write, so nothing above can spin or hang on it.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "clock/clock.h"
#include "host/process/signal_watch.h"

namespace korvex {

struct LineStatus {
  bool inputWaiting = false;
  bool roomToWrite = true;
  bool outputEmpty = true;
  bool carrier = false;  // false also when the device cannot tell
};

class PosixLine {
 public:
  // The longest a TCP connection may take to be made.
  static constexpr Millis connectBound{3000};

  // A device path or "tcp:HOST:PORT"; nullptr when it cannot be opened. Raises RunInterrupted
  // when a signal comes while a connection is being made.
  static std::unique_ptr<PosixLine> open(const std::string& device, SignalWatch& signals);
  // Puts a serial device's settings back as they were found, discards output that could not
  // drain, and closes.
  ~PosixLine();
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  int fd() const { return fd_; }
  bool gone() const { return gone_; }
  // What is waiting, at most `into.size()` bytes; 0 when nothing is.
  std::size_t read(std::span<std::uint8_t> into);
  // How many of the bytes the device took without waiting; all of them once it has gone.
  std::size_t write(std::span<const std::uint8_t> bytes);
  LineStatus status();
  bool outputQueued();
  // Takes poll()'s answer for fd(): a hang-up or error with nothing left to read means gone.
  void notice(short events);

 private:
  enum class Kind { serial, stream, socket };
  PosixLine(int fd, Kind kind, std::optional<termios> found);
  std::size_t inputPending() const;
  short pollNow(short events);

  int fd_;
  Kind kind_;
  std::optional<termios> found_;
  bool gone_ = false;
};

}  // namespace korvex
