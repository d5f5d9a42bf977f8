#pragma once

// A line to a network serial server or modem emulator that speaks raw bytes over TCP. A telnet
// line is built over it: read() and write() pass the bytes unchanged, and fd() is the socket a
// wait watches.

#include <memory>
#include <string_view>

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/descriptor_line.h"
#include "host/serial/port_address.h"
#include "host/serial/server_words.h"
#include "host/unique_fd.h"
#include "text/run_error.h"

namespace korvex {

class TcpLine : public DescriptorLine {
 public:
  // The longest that resolving the name and connecting may take together.
  static constexpr Millis connectBound{3000};

  // nullptr with `why` telling why when no connection could be made within connectBound.
  // Raises RunInterrupted when a signal comes while it waits.
  static std::unique_ptr<TcpLine> open(const NetworkAddress& address, SignalWatch& signals,
                                       HostReason& why);

  std::size_t read(std::span<std::uint8_t> into) override;
  std::size_t write(std::span<const std::uint8_t> bytes) override;
  LineStatus status() override;
  bool outputQueued() override;
  void hangUpSeen() override;
  std::optional<HostReason> goneReason() const override;
  // The same with the server's last words as a layer above the bytes heard them.
  std::optional<HostReason> goneReason(std::string_view serverWords) const;
  // A connection has no settings to give back.
  void giveBack() override {}
  void takeAgain() override {}

 private:
  explicit TcpLine(UniqueFd socket) : DescriptorLine(std::move(socket)) {}

  // Marks the line gone for the error of a failed recv(), or of a failed send() once nothing
  // is left to read.
  void lost(int error);
  void refused(int error);

  bool sendRefused_ = false;  // writes are swallowed; what arrived before is still read
  int refusedError_ = 0;
  int goneError_ = 0;  // 0: closed by the peer
  ServerWords words_;
};

}  // namespace korvex
