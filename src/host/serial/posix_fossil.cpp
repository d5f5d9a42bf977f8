#include "host/serial/posix_fossil.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "host/process/posix_clock.h"
#include "host/serial/device_line.h"
#include "host/serial/tcp_line.h"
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
  const std::size_t begin = std::min<std::size_t>(regs.di, segment.size());
  const std::size_t count = std::min<std::size_t>(regs.cx, segment.size() - begin);
  return segment.subspan(begin, count);
}

std::unique_ptr<Line> openLine(const std::optional<PortAddress>& address, SignalWatch& signals) {
  if (!address) return nullptr;
  if (const auto* device = std::get_if<DevicePath>(&*address))
    return DeviceLine::open(device->path);
  const auto& network = std::get<NetworkAddress>(*address);
  // Telnet servers are not spoken to yet: such a port has no driver.
  if (network.protocol != NetworkProtocol::tcp) return nullptr;
  return TcpLine::open(network, signals);
}

}  // namespace

PortTable PortTable::fromEnvironment() {
  PortTable table;
  for (std::size_t port = 0; port < table.devices.size(); ++port) {
    const std::string name = "KORVEX_COM" + std::to_string(port + 1);
    const char* value = std::getenv(name.c_str());
    table.devices[port] = value != nullptr ? value : "/dev/ttyS" + std::to_string(port);
  }
  return table;
}

PosixFossil::PosixFossil(SignalWatch& signals, const PortTable& ports) : signals_(signals) {
  for (std::size_t port = 0; port < addresses_.size(); ++port) {
    addresses_[port] = parsePortAddress(ports.devices[port]);
  }
}

PosixFossil::~PosixFossil() = default;

void PosixFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  const std::uint16_t port = regs.dx;
  if (port >= lines_.size()) return;
  std::unique_ptr<Line>& line = lines_[port];
  switch (regs.ah()) {
    case fossil::initialise:
      initialise(regs, port);
      break;
    case fossil::deinitialise:
      line.reset();
      break;
    case fossil::status:
      regs.ax = statusWord(line ? line->status() : LineStatus{});
      break;
    case fossil::readBlock:
      regs.ax = static_cast<std::uint16_t>(line ? line->read(blockOf(regs, segment)) : 0);
      break;
    case fossil::writeBlock: {
      // A port that is not open swallows the bytes as a vanished one does: nothing can spin.
      const std::span<std::uint8_t> block = blockOf(regs, segment);
      regs.ax = static_cast<std::uint16_t>(line ? line->write(block) : block.size());
      break;
    }
    default:
      break;
  }
}

void PosixFossil::initialise(Registers& regs, std::uint16_t port) {
  std::unique_ptr<Line>& line = lines_[port];
  if (!line) line = openLine(addresses_[port], signals_);
  if (!line) return;
  regs.ax = fossil::signature;
  regs.bx = kRevisionAndHighestFunction;
}

void PosixFossil::waitForInput(std::int16_t port, Millis deadline) {
  Line* line = liveLine(port);
  const WaitEnd end =
      waitFor(line != nullptr ? line->fd() : -1, Awaited::input, signals_, deadline);
  signals_.check();
  // Input, or the news that the device went away: either way the caller reads next.
  if (end == WaitEnd::hungUp) line->hangUpSeen();
}

void PosixFossil::waitForOutput(std::int16_t port, Millis deadline) {
  Line* line = liveLine(port);
  if (line == nullptr || !line->outputQueued()) return signals_.check();
  sleepUntil(signals_, std::min(deadline, monotonicNow() + kDrainSlice));
}

Line* PosixFossil::liveLine(std::int16_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= lines_.size()) return nullptr;
  Line* line = lines_[static_cast<std::size_t>(port)].get();
  return line != nullptr && !line->gone() ? line : nullptr;
}

}  // namespace korvex
