/*
 * Turns opening, reading, writing and releasing into driver calls whose registers registersFor
 * prepares and whose answer comes back in AX. writeText offers the untaken rest again after each
 * partial write, with a drain wait before every offer. Reading is a single call; waiting for input
 * is left to waitForInput.
 */
#include "fossil/fossil_port.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

FossilPort::FossilPort(FossilInterrupt& driver, Clock& clock, std::int16_t portNumber)
    : driver_(&driver), clock_(&clock), port_(portNumber) {}

Registers FossilPort::registersFor(std::uint8_t function) const {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(function << 8);
  regs.dx = static_cast<std::uint16_t>(port_);
  regs.ds = kDataSegment;
  regs.es = kDataSegment;
  return regs;
}

bool FossilPort::open() {
  Registers regs = registersFor(fossil::initialise);
  driver_->call(regs, {});
  return regs.ax == fossil::signature;
}

void FossilPort::release() {
  drainWait();
  Registers regs = registersFor(fossil::deinitialise);
  driver_->call(regs, {});
}

bool FossilPort::outputEmpty() {
  Registers regs = registersFor(fossil::status);
  driver_->call(regs, {});
  return (regs.ax & fossil::outputEmpty) != 0;
}

Text FossilPort::readBlock() {
  std::vector<std::uint8_t> buffer(blockSize, ' ');
  Registers regs = registersFor(fossil::readBlock);
  regs.cx = blockSize;
  regs.ds = 0;
  driver_->call(regs, buffer);
  // The cap keeps an answer in AX above 1024 from reading past the buffer.
  std::size_t count = std::min<std::size_t>(regs.ax, blockSize);
  return Text(std::string_view(reinterpret_cast<const char*>(buffer.data()), count));
}

void FossilPort::writeText(const Text& text) {
  std::vector<std::uint8_t> memory(text.view().begin(), text.view().end());
  const int length = text.length();
  int position = 1;
  // The stall is timed from the last progress, not per offer: a drain wait that runs its full 5000
  // ms counts too, so one refused offer after it already raises the error.
  Millis lastTaken = clock_->elapsed();
  while (position <= length) {
    drainWait();
    Registers regs = registersFor(fossil::writeBlock);
    // With 10 characters and 4 taken, position is 5: CX offers 6, from offset 4.
    regs.cx = static_cast<std::uint16_t>(length - position + 1);
    regs.di = static_cast<std::uint16_t>(position - 1);
    regs.ds = 0;
    driver_->call(regs, memory);
    int taken = std::min<int>(regs.ax, length - position + 1);
    if (taken > 0) {
      position += taken;
      lastTaken = clock_->elapsed();
    } else if (clock_->elapsed() - lastTaken >= drainBound) {
      raiseHostError(error::deviceTimeout,
                     HostReason{"COM" + std::to_string(port_ + 1), 0,
                                std::string(diagnostic::lineTakesNothing) + " " +
                                    std::to_string(drainBound.count() / 1000) + " seconds"});
    } else {
      clock_->sleepFor(stallPause);
    }
  }
}

void FossilPort::waitForInput(Millis deadline) {
  driver_->waitForInput(port_, deadline);
}

bool FossilPort::lineGone() {
  return driver_->lineGone(port_);
}

void FossilPort::drainWait() {
  // One deadline for the whole wait, so early wake-ups cannot stretch it; once it passes, the
  // caller goes on even with output pending.
  const Millis deadline = clock_->elapsed() + drainBound;
  while (!outputEmpty() && clock_->elapsed() < deadline) driver_->waitForOutput(port_, deadline);
}

}  // namespace korvex
