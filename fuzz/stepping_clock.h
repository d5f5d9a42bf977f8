#pragma once

// A clock that moves only when read: each reading of the time of day is a fixed step later,
// wrapping at midnight, so that a long entry's stamps cross it.

#include <cstdint>

#include "clock/clock.h"

namespace korvex::fuzz {

class SteppingClock : public Clock {
 public:
  static constexpr std::int32_t hundredthsPerDay = 8640000;

  SteppingClock(std::int32_t start, std::int32_t step) : timeOfDay_(start), step_(step) {}

  std::int32_t timeOfDay() override {
    std::int32_t now = timeOfDay_;
    timeOfDay_ = (timeOfDay_ + step_) % hundredthsPerDay;
    return now;
  }
  Millis elapsed() override { return elapsed_; }
  void sleepFor(Millis span) override { elapsed_ += span; }

 private:
  std::int32_t timeOfDay_;
  std::int32_t step_;
  Millis elapsed_{0};
};

}  // namespace korvex::fuzz
