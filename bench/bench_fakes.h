#pragma once

// In-memory stand-ins for the host, for the benchmarks of the parts: a clock that moves only
// when slept on, a driver that hands over a reply one byte per read block, a log file system in
// memory and a renderer that draws nowhere.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/screen.h"

namespace korvex::bench {

class SteppingClock : public Clock {
 public:
  std::int32_t timeOfDay() override;
  Millis elapsed() override { return now_; }
  void sleepFor(Millis span) override { now_ += span; }
  void advanceTo(Millis point) { now_ = std::max(now_, point); }

 private:
  Millis now_{0};
};

// A modem whose whole reply is already in the driver's input buffer, but which the driver hands
// over one byte per read block: the collection loop runs once for every byte.
class TrickleFossil : public FossilInterrupt {
 public:
  explicit TrickleFossil(SteppingClock& clock) : clock_(clock) {}

  // The reply of the next exchange, from its first byte.
  void load(std::string reply) {
    reply_ = std::move(reply);
    next_ = 0;
  }

  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t, Millis) override {}

 private:
  SteppingClock& clock_;
  std::string reply_;
  std::size_t next_ = 0;
};

class MemoryLogFiles : public LogFiles {
 public:
  std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) override;
  void create(const std::string& path) override { files.try_emplace(path); }

  std::map<std::string, std::string> files;
};

class NowhereRenderer : public Renderer {
 public:
  void clear(Colour) override {}
  void moveCursor(int, int) override {}
  void put(std::string_view, Colour) override {}
  void lineEnd(bool) override {}
  void bell() override {}
  void finish(int, int) override {}
};

}  // namespace korvex::bench
