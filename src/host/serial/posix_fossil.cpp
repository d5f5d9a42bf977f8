/*
 * Answers a program's FOSSIL calls for eight ports, each owning at most one open Line. call()
 * takes the port from DX and the function from AH; initialise opens the line, and reads, writes
 * and status then go to it, with fixed answers where no line is open. An open line is enlisted
 * with the signal watch until close() withdraws it. The wait methods and lineGone() work on the
 * same ports between calls, and failures to open or lost lines are reported through the
 * diagnostics.
 */
#include "host/serial/posix_fossil.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "host/process/posix_clock.h"
#include "host/serial/device_line.h"
#include "host/serial/network_open.h"
#include "host/wait.h"

namespace korvex {

namespace {

constexpr std::uint16_t kRevisionAndHighestFunction = 0x051B;

// How long one look at a draining output queue sleeps.
constexpr Millis kDrainSlice{5};

std::uint16_t statusWord(const LineStatus& status) {
  std::uint16_t word = fossil::alwaysSet;
  if (status.inputWaiting) word |= fossil::inputWaiting;
  if (status.roomToWrite) word |= fossil::roomToWrite;
  if (status.outputEmpty) word |= fossil::outputEmpty;
  if (status.carrier) word |= fossil::carrierDetect;
  return word;
}

// segment[DI..DI+CX), cut short where the segment ends.
std::span<std::uint8_t> blockOf(const Registers& regs, std::span<std::uint8_t> segment) {
  // The start is capped first, so the subtraction below cannot wrap; a DI past the end gives an
  // empty block. In a segment of 65536 bytes, DI 0xFFF0 with CX 0x20 gives 16 bytes, not 32.
  const std::size_t begin = std::min<std::size_t>(regs.di, segment.size());
  const std::size_t count = std::min<std::size_t>(regs.cx, segment.size() - begin);
  return segment.subspan(begin, count);
}

}  // namespace

PortTable PortTable::fromEnvironment() {
  PortTable table;
  for (std::size_t port = 0; port < table.devices.size(); ++port) {
    // Variables count from one and devices from zero: index 0 reads KORVEX_COM1 and falls back to
    // /dev/ttyS0.
    const std::string name = "KORVEX_COM" + std::to_string(port + 1);
    const char* value = std::getenv(name.c_str());
    table.devices[port] = value != nullptr ? value : "/dev/ttyS" + std::to_string(port);
  }
  return table;
}

// ownTerminals_ is not yet constructed when its reference is passed on, so the other constructor
// may only bind it before the members are built.
PosixFossil::PosixFossil(SignalWatch& signals, const PortTable& ports, Diagnostics& diagnostics)
    : PosixFossil(signals, ports, diagnostics, ownTerminals_) {}

PosixFossil::PosixFossil(SignalWatch& signals, const PortTable& ports, Diagnostics& diagnostics,
                         TerminalSettingsRegistry& terminals)
    : signals_(signals),
      diagnostics_(diagnostics),
      terminals_(terminals),
      lockDirectory_(ports.lockDirectory) {
  for (std::size_t port = 0; port < ports_.size(); ++port) {
    ports_[port].name = ports.devices[port];
    // A name that does not parse raises no error here; openLine() reports it when the program
    // initialises the port.
    ports_[port].address = parsePortAddress(ports.devices[port]);
  }
}

PosixFossil::~PosixFossil() {
  for (Port& port : ports_) close(port);
}

void PosixFossil::close(Port& port) {
  if (!port.line) return;
  // The watch was given the line by reference, so it has to let go before the line is destroyed.
  signals_.withdraw(*port.line);
  port.line.reset();
}

void PosixFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  const std::uint16_t number = regs.dx;
  if (number >= ports_.size()) return;
  Port& port = ports_[number];
  const std::unique_ptr<Line>& line = port.line;
  switch (regs.ah()) {
    case fossil::initialise:
      initialise(regs, number);
      break;
    case fossil::deinitialise:
      close(port);
      break;
    case fossil::status:
      regs.ax = statusWord(line ? line->status() : LineStatus{});
      break;
    case fossil::readBlock:
      regs.ax = static_cast<std::uint16_t>(line ? line->read(blockOf(regs, segment)) : 0);
      break;
    case fossil::writeBlock: {
      // What came before the first command is left over from the call or an earlier command
      // (or a server's greeting), never the start of the reply to this one.
      if (line && !port.sentSinceOpen) line->discardInput();
      port.sentSinceOpen = true;
      // A port that is not open swallows the bytes as a vanished one does: nothing can spin.
      const std::span<std::uint8_t> block = blockOf(regs, segment);
      regs.ax = static_cast<std::uint16_t>(line ? line->write(block) : block.size());
      break;
    }
    default:
      break;
  }
}

void PosixFossil::initialise(Registers& regs, std::uint16_t number) {
  Port& port = ports_[number];
  // A port that already has a line keeps it and its flags, and just gets the signature again. That
  // includes a line that has gone: it takes a deinitialise before a new one is opened.
  if (!port.line) {
    HostReason why;
    port.line = openLine(number, why);
    if (!port.line) {
      why.subject = subjectOf(number);
      diagnostics_.note(why);
      // AX and BX stay as the program set them, so a failed open does not show the signature.
      return;
    }
    port.sentSinceOpen = false;
    port.goneNoted = false;
    signals_.enlist(*port.line);
  }
  regs.ax = fossil::signature;
  regs.bx = kRevisionAndHighestFunction;
}

std::string PosixFossil::subjectOf(std::uint16_t number) const {
  const std::string& name = ports_[number].name;
  return "COM" + std::to_string(number + 1) + (name.empty() ? std::string() : " is " + name);
}

std::unique_ptr<Line> PosixFossil::openLine(std::uint16_t number, HostReason& why) {
  const Port& port = ports_[number];
  if (!port.address) {
    // An empty name and a malformed network name both leave no address; the name tells which
    // reason to give.
    why.detail =
        std::string(port.name.empty() ? diagnostic::noDeviceNamed : diagnostic::noPortWord);
    return nullptr;
  }
  if (const auto* device = std::get_if<DevicePath>(&*port.address)) {
    return DeviceLine::open(device->path, lockDirectory_, terminals_, why);
  }
  return openNetworkLine(std::get<NetworkAddress>(*port.address), signals_, why);
}

// Without a live line the wait is still made, on descriptor -1, instead of returning straight
// away.
void PosixFossil::waitForInput(std::int16_t port, Millis deadline) {
  Line* line = liveLine(port);
  const WaitEnd end =
      waitFor(line != nullptr ? line->fd() : -1, Awaited::input, signals_, deadline);
  signals_.check();
  // Input, or the news that the device went away: either way the caller reads next.
  if (end == WaitEnd::hungUp) line->hangUpSeen();
}

// Sleeps for one slice at most, so the caller has to ask again until the queue is empty: with a
// deadline 20 ms away, one call aims to wake after 5 ms. With nothing queued it only checks for
// signals.
void PosixFossil::waitForOutput(std::int16_t port, Millis deadline) {
  Line* line = liveLine(port);
  if (line == nullptr || !line->outputQueued()) return signals_.check();
  sleepUntil(signals_, std::min(deadline, monotonicNow() + kDrainSlice));
}

bool PosixFossil::lineGone(std::int16_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= ports_.size()) return false;
  Port& port = ports_[static_cast<std::size_t>(number)];
  if (port.line == nullptr || !port.line->gone()) return false;
  // Callers may ask repeatedly, but the loss is noted once for each opening, since initialise()
  // clears the flag. The line's own reason is preferred to the general one.
  if (!port.goneNoted) {
    port.goneNoted = true;
    if (std::optional<HostReason> why = port.line->goneReason()) {
      why->subject = subjectOf(static_cast<std::uint16_t>(number));
      diagnostics_.note(*why);
    } else {
      diagnostics_.note(wentAwayReason(number, port.name));
    }
  }
  return true;
}

std::string PosixFossil::portDevice(std::int16_t port) const {
  if (port < 0 || static_cast<std::size_t>(port) >= ports_.size()) return {};
  return ports_[static_cast<std::size_t>(port)].name;
}

// The port keeps ownership, so the pointer is good only until close() runs for that port.
Line* PosixFossil::liveLine(std::int16_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= ports_.size()) return nullptr;
  Line* line = ports_[static_cast<std::size_t>(port)].line.get();
  return line != nullptr && !line->gone() ? line : nullptr;
}

}  // namespace korvex
