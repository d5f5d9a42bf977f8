#include "console/flush_before_waits.h"

namespace korvex {

void FlushingClock::sleepFor(Millis span) {
  screen_.flush();
  clock_.sleepFor(span);
}

void FlushingFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  // Opening a port may wait for a connection; the other calls return at once and find nothing
  // held back.
  screen_.flush();
  fossil_.call(regs, segment);
}

void FlushingFossil::waitForInput(std::int16_t port, Millis deadline) {
  screen_.flush();
  fossil_.waitForInput(port, deadline);
}

void FlushingFossil::waitForOutput(std::int16_t port, Millis deadline) {
  screen_.flush();
  fossil_.waitForOutput(port, deadline);
}

}  // namespace korvex
