#pragma once

// The host's stand-in for a resident FOSSIL driver: it answers the interrupt 14h calls the
// program makes (04h initialise, 05h deinitialise, 03h status, 18h read block, 19h write block)
// on serial devices, pseudo-terminals and network serial servers. Any other call, or a port
// beyond COM8, is answered as by a machine without a driver: nothing changes. A port that
// cannot be opened leaves the reason in the run's diagnostics.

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
#include "host/serial/port_lock.h"
#include "host/terminal/terminal_settings.h"
#include "text/diagnostics.h"

namespace korvex {

// The stand-in's own configuration, as a DOS FOSSIL driver had its own: which device each of
// COM1..COM8 is (a device path, "tcp:HOST:PORT", "telnet:HOST:PORT" or "rfc2217:HOST:PORT"),
// and where the port locks are kept.
struct PortTable {
  std::array<std::string, 8> devices;
  std::string lockDirectory = kLockDirectory;
  // KORVEX_COM1..KORVEX_COM8, each defaulting to /dev/ttyS0../dev/ttyS7. A variable that is set
  // but empty names no device, so that port cannot be opened.
  static PortTable fromEnvironment();
};

class PosixFossil : public FossilInterrupt {
 public:
  PosixFossil(SignalWatch& signals, const PortTable& ports, Diagnostics& diagnostics);
  // The same, with the terminals' settings shared with the run's console.
  PosixFossil(SignalWatch& signals, const PortTable& ports, Diagnostics& diagnostics,
              TerminalSettingsRegistry& terminals);
  // Every port still open gets its settings back and is closed.
  ~PosixFossil() override;
  PosixFossil(const PosixFossil&) = delete;
  PosixFossil& operator=(const PosixFossil&) = delete;

  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t port, Millis deadline) override;
  bool lineGone(std::int16_t number) override;
  std::string portDevice(std::int16_t port) const override;

 private:
  struct Port {
    std::string name;                    // as configured
    std::optional<PortAddress> address;  // nothing: the name names no port
    std::unique_ptr<Line> line;
    bool sentSinceOpen = false;
    bool goneNoted = false;  // why it went is in the diagnostics
  };

  // Open and still there; nullptr otherwise.
  Line* liveLine(std::int16_t port);
  void initialise(Registers& regs, std::uint16_t number);
  std::unique_ptr<Line> openLine(std::uint16_t number, HostReason& why);
  // "COM1 is telnet:modems.example:2001", for the diagnostics.
  std::string subjectOf(std::uint16_t number) const;
  void close(Port& port);

  SignalWatch& signals_;
  Diagnostics& diagnostics_;
  TerminalSettingsRegistry ownTerminals_;
  TerminalSettingsRegistry& terminals_;
  std::string lockDirectory_;
  std::array<Port, 8> ports_;
};

}  // namespace korvex
