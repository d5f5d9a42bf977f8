#pragma once

// The run's waits, seen from the screen: before the run sleeps (the settle wait, the collection,
// the drain, a connection being made), what the console holds back goes out, so that the screen
// shows what the run has done while it waits. These wrap the clock and the serial driver that
// the run is given.

#include "clock/clock.h"
#include "fossil/fossil_interrupt.h"

namespace korvex {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  // Sends what is held back. A signal that came while it waited for the screen ends the run as
  // the wait would: RunInterrupted.
  virtual void flush() = 0;
};

class FlushingClock : public Clock {
 public:
  FlushingClock(Clock& clock, ScreenOutput& screen) : clock_(clock), screen_(screen) {}
  std::int32_t timeOfDay() override { return clock_.timeOfDay(); }
  Millis elapsed() override { return clock_.elapsed(); }
  void sleepFor(Millis span) override;

 private:
  Clock& clock_;
  ScreenOutput& screen_;
};

class FlushingFossil : public FossilInterrupt {
 public:
  FlushingFossil(FossilInterrupt& fossil, ScreenOutput& screen)
      : fossil_(fossil), screen_(screen) {}
  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t port, Millis deadline) override;
  bool lineGone(std::int16_t port) override { return fossil_.lineGone(port); }
  std::string portDevice(std::int16_t port) const override { return fossil_.portDevice(port); }

 private:
  FossilInterrupt& fossil_;
  ScreenOutput& screen_;
};

}  // namespace korvex
