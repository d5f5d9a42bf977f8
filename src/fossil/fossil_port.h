#pragma once

// The one serial port of a run, reached only through the FOSSIL driver's interrupt 14h calls:
// 04h initialise, 05h deinitialise, 03h status, 18h read block, 19h write block. The port keeps
// nothing but its number; buffers and line settings live in the driver.

#include <cstdint>

#include "fossil/fossil_interrupt.h"
#include "text/text.h"

namespace korvex {

class FossilPort {
 public:
  static constexpr int blockSize = 1024;
  // A drain wait gives up after this long without the driver reporting its output empty, so a
  // driver that never answers, or a line that never drains, cannot hold the run.
  static constexpr Millis drainBound{5000};
  // The pause after a write call that took nothing, before the rest is offered again.
  static constexpr Millis stallPause{10};

  FossilPort(FossilInterrupt& driver, Clock& clock, std::int16_t portNumber);

  // Activates the port: true when the driver answers with its signature 1954h, false when no
  // driver is there.
  bool open();
  // Drain wait, then deinitialise.
  void release();
  // True when the driver reports its output buffer empty.
  bool outputEmpty();
  // What the driver has received, 0 to 1024 characters, without waiting.
  Text readBlock();
  // Returns once the driver has taken every character, each once and in order. Raises error 24
  // when the driver has taken nothing for a whole drain bound: the line is stuck.
  void writeText(const Text& text);
  // Gives up the time slice until input arrives or the deadline passes.
  void waitForInput(Millis deadline);
  // True once nothing more can arrive: the device has gone away.
  bool lineGone();

 private:
  Registers registersFor(std::uint8_t function) const;
  // Repeats the output-empty test until it gives true or the drain bound has passed.
  void drainWait();

  FossilInterrupt* driver_;
  Clock* clock_;
  std::int16_t port_;
};

}  // namespace korvex
