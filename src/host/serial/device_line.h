#pragma once

// A line on a device path: a serial port, a USB serial adapter or a pseudo-terminal. Only a
// character device is a port: a regular file, a directory, a FIFO or a socket is refused before
// anything is written to it. The line is locked as the host's serial programs lock theirs, held
// for the run alone (an exclusive flock and mode) unless the caller's lock stands for it, put
// in raw 8-bit mode for the run with its speed and flow control as found, and given its settings
// back when it closes. A character device that is no terminal is used as a plain byte stream.

#include <memory>
#include <optional>
#include <string>

#include "host/serial/descriptor_line.h"
#include "host/serial/exclusive_use.h"
#include "host/serial/port_lock.h"
#include "host/terminal/terminal_settings.h"
#include "host/unique_fd.h"
#include "text/run_error.h"

namespace korvex {

class DeviceLine : public DescriptorLine {
 public:
  // Takes the port's lock in `lockDirectory`, then opens without waiting for carrier and
  // without becoming the controlling terminal; nullptr with `why` telling why when the device
  // cannot be used. A terminal's settings are claimed through `terminals`, so that a line that
  // is also the console's terminal gets the settings found before the run back.
  static std::unique_ptr<DeviceLine> open(const std::string& path, const std::string& lockDirectory,
                                          TerminalSettingsRegistry& terminals, HostReason& why);
  // Puts a terminal's settings back as they were found, discards output that could not drain,
  // closes, and removes the lock this run made.
  ~DeviceLine() override;

  std::size_t read(std::span<std::uint8_t> into) override;
  std::size_t write(std::span<const std::uint8_t> bytes) override;
  LineStatus status() override;
  bool outputQueued() override;
  void hangUpSeen() override;
  void discardInput() override;
  void giveBack() override;
  void takeAgain() override;

 private:
  DeviceLine(PortLock lock, UniqueFd fd, ExclusiveUse exclusive,
             std::optional<TerminalClaim> settings);
  bool isTerminal() const { return settings_.has_value(); }

  PortLock lock_;                          // removed last, once the line is closed
  ExclusiveUse exclusive_;                 // given back before the line is closed
  std::optional<TerminalClaim> settings_;  // nothing for a device that is no terminal
};

}  // namespace korvex
