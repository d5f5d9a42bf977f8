#pragma once

// A modem whose whole reply is already in the driver's input buffer, but which the driver hands
// over one byte per read block: the collection loop runs once for every byte.

#include <cstdint>
#include <span>
#include <string>

#include "fossil/fossil_interrupt.h"
#include "support/fakes.h"

namespace korvex::bench {

class TrickleFossil : public FossilInterrupt {
 public:
  explicit TrickleFossil(support::FakeClock& clock) : clock_(clock) {}

  // The reply of the next exchange, from its first byte.
  void load(std::string reply) {
    reply_ = std::move(reply);
    next_ = 0;
  }

  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t, Millis) override {}
  bool lineGone(std::int16_t) override { return false; }
  std::string portDevice(std::int16_t) const override { return {}; }

 private:
  support::FakeClock& clock_;
  std::string reply_;
  std::size_t next_ = 0;
};

}  // namespace korvex::bench
