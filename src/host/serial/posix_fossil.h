#pragma once

// The host's stand-in for a resident FOSSIL driver: it answers the interrupt 14h calls the
// program makes (04h initialise, 05h deinitialise, 03h status, 18h read block, 19h write block)
// on serial devices, pseudo-terminals, FIFOs and TCP serial servers. Any other call, or a port
// beyond COM8, is answered as by a machine without a driver: nothing changes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fossil/fossil_interrupt.h"
#include "host/process/signal_watch.h"
#include "host/serial/line.h"
#include "host/serial/port_address.h"

namespace korvex {

// Which device each of COM1..COM8 is, as configured: a device path, "tcp:HOST:PORT",
// "telnet:HOST:PORT" or "rfc2217:HOST:PORT".
struct PortTable {
  std::array<std::string, 8> devices;
  // KORVEX_COM1..KORVEX_COM8, each defaulting to /dev/ttyS0../dev/ttyS7. A variable that is set
  // but empty names no device, so that port cannot be opened.
  static PortTable fromEnvironment();
};

class PosixFossil : public FossilInterrupt {
 public:
  PosixFossil(SignalWatch& signals, const PortTable& ports);
  // Every port still open gets its settings back and is closed.
  ~PosixFossil() override;
  PosixFossil(const PosixFossil&) = delete;
  PosixFossil& operator=(const PosixFossil&) = delete;

  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t port, Millis deadline) override;

 private:
  // Open and still there; nullptr otherwise.
  Line* liveLine(std::int16_t port);
  void initialise(Registers& regs, std::uint16_t port);

  SignalWatch& signals_;
  std::array<std::optional<PortAddress>, 8> addresses_;  // nothing: names no port
  std::array<std::unique_ptr<Line>, 8> lines_;
};

}  // namespace korvex
