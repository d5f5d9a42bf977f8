#include "host/serial/posix_fossil.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/poll_timeout.h"
#include "host/process/posix_clock.h"
#include "host/serial/posix_line.h"

namespace korvex {

namespace {

constexpr std::uint16_t kRevisionAndHighestFunction = 0x051B;

constexpr std::uint16_t kInputWaiting = 0x0100;
constexpr std::uint16_t kCarrier = 0x0080;

// How long one look at a draining output queue sleeps.
constexpr Millis kDrainSlice{5};

std::uint16_t statusWord(const LineStatus& status) {
  std::uint16_t word = fossil::alwaysSet;
  if (status.inputWaiting) word |= kInputWaiting;
  if (status.roomToWrite) word |= fossil::roomToWrite;
  if (status.outputEmpty) word |= fossil::outputEmpty;
  if (status.carrier) word |= kCarrier;
  return word;
}

// segment[DI..DI+CX), cut short where the segment ends.
std::span<std::uint8_t> blockOf(const Registers& regs, std::span<std::uint8_t> segment) {
  const std::size_t begin = std::min<std::size_t>(regs.di, segment.size());
  const std::size_t count = std::min<std::size_t>(regs.cx, segment.size() - begin);
  return segment.subspan(begin, count);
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

PosixFossil::PosixFossil(SignalWatch& signals, PortTable ports)
    : signals_(signals), ports_(std::move(ports)) {}

PosixFossil::~PosixFossil() = default;

void PosixFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  const std::uint16_t port = regs.dx;
  if (port >= lines_.size()) return;
  std::unique_ptr<PosixLine>& line = lines_[port];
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
  std::unique_ptr<PosixLine>& line = lines_[port];
  if (!line) line = PosixLine::open(ports_.devices[port], signals_);
  if (!line) return;
  regs.ax = fossil::signature;
  regs.bx = kRevisionAndHighestFunction;
}

void PosixFossil::waitForInput(std::int16_t port, Millis deadline) {
  PosixLine* line = liveLine(port);
  if (line == nullptr) return sleepUntil(deadline);
  for (;;) {
    const Millis left = deadline - monotonicNow();
    pollfd watch[2] = {{line->fd(), POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
    const int ready = poll(watch, 2, pollTimeoutFor(left));
    signals_.check();
    if (ready < 0 && errno != EINTR) return sleepUntil(deadline);
    if (ready > 0 && watch[0].revents != 0) {
      // Input, or the news that the device went away: either way the caller reads next.
      line->notice(watch[0].revents);
      return;
    }
    if (left.count() <= 0) return;
  }
}

void PosixFossil::waitForOutput(std::int16_t port, Millis deadline) {
  PosixLine* line = liveLine(port);
  if (line == nullptr || !line->outputQueued()) return signals_.check();
  signals_.sleepFor(std::clamp(deadline - monotonicNow(), Millis{0}, kDrainSlice));
}

PosixLine* PosixFossil::liveLine(std::int16_t port) {
  if (port < 0 || static_cast<std::size_t>(port) >= lines_.size()) return nullptr;
  PosixLine* line = lines_[static_cast<std::size_t>(port)].get();
  return line != nullptr && !line->gone() ? line : nullptr;
}

void PosixFossil::sleepUntil(Millis deadline) {
  for (Millis left = deadline - monotonicNow(); left.count() > 0;
       left = deadline - monotonicNow()) {
    signals_.sleepFor(left);
  }
  signals_.check();
}

}  // namespace korvex
