#include "console/flush_before_waits.h"

#include "text/run_error.h"

namespace korvex {

namespace {

// Runs a wait after the screen has been flushed; a signal that ends it is passed on to the run
// after the screen has been told.
template <typename Wait>
void waitWithScreen(ScreenOutput& screen, Wait wait) {
  screen.flush();
  try {
    wait();
  } catch (const RunInterrupted&) {
    screen.interrupted();
    throw;
  }
}

}  // namespace

void FlushingClock::sleepFor(Millis span) {
  waitWithScreen(screen_, [&] { clock_.sleepFor(span); });
}

void FlushingFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  // Opening a port may wait for a connection; the other calls return at once and find nothing
  // held back.
  waitWithScreen(screen_, [&] { fossil_.call(regs, segment); });
}

void FlushingFossil::waitForInput(std::int16_t port, Millis deadline) {
  waitWithScreen(screen_, [&] { fossil_.waitForInput(port, deadline); });
}

void FlushingFossil::waitForOutput(std::int16_t port, Millis deadline) {
  waitWithScreen(screen_, [&] { fossil_.waitForOutput(port, deadline); });
}

}  // namespace korvex
