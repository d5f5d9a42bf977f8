#pragma once

// A line on a device path: a serial port, a USB serial adapter or a pseudo-terminal, put in raw
// 8-bit mode for the run with its speed and flow control as found, and given its settings back
// when it closes. A device that is no terminal is used as a plain byte stream.

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "host/serial/line.h"
#include "host/unique_fd.h"

namespace korvex {

class DeviceLine : public Line {
 public:
  // Opens without waiting for carrier and without becoming the controlling terminal; nullptr
  // when the device cannot be opened or set.
  static std::unique_ptr<DeviceLine> open(const std::string& path);
  // Puts a terminal's settings back as they were found, discards output that could not drain,
  // and closes.
  ~DeviceLine() override;
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  int fd() const override { return fd_.get(); }
  bool gone() const override { return gone_; }
  std::size_t read(std::span<std::uint8_t> into) override;
  std::size_t write(std::span<const std::uint8_t> bytes) override;
  LineStatus status() override;
  bool outputQueued() override;
  void hangUpSeen() override;

 private:
  DeviceLine(UniqueFd fd, std::optional<termios> found);

  UniqueFd fd_;
  std::optional<termios> found_;  // nothing for a device that is no terminal
  bool gone_ = false;
};

}  // namespace korvex
