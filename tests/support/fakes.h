#pragma once

// In-memory stand-ins for the host: a settable clock, a FOSSIL driver that records every call
// with its registers, a log file system, and a screen that renders nowhere. A FakePlatform
// bundles them so a whole run can go in-process. The tests, the benchmarks and the fuzzers share
// them (library korvex_fakes, which needs no test framework).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform.h"
#include "console/screen.h"

namespace korvex::support {

inline constexpr std::int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

constexpr std::int32_t hundredths(int h, int m, int s, int cs = 0) {
  return ((h * 60 + m) * 60 + s) * 100 + cs;
}

class FakeClock : public Clock {
 public:
  std::int32_t timeOfDay() override;
  Millis elapsed() override { return now_; }
  void sleepFor(Millis span) override;

  void advance(Millis span) { now_ += span; }
  void advanceTo(Millis point) { now_ = std::max(now_, point); }
  // The time of day shown now; it moves on with the elapsed time.
  void setTimeOfDay(std::int32_t hundredths);
  // Readings handed out before the running clock, one per call (for stamps of single lines).
  std::deque<std::int32_t> scriptedReadings;
  // Hundredths the time of day moves on after each reading of the running clock, wrapping at
  // midnight; the elapsed time stays.
  std::int32_t stepPerReading = 0;
  Millis totalSlept{0};

 private:
  Millis now_{0};
  std::int32_t dayAtZero_ = hundredths(10, 0, 0);
};

struct FossilCall {
  Registers in;
  Registers out;
  std::string taken;  // bytes a write block took
};

class FakeFossil : public FossilInterrupt {
 public:
  explicit FakeFossil(FakeClock& clock) : clock_(clock) {}

  void call(Registers& regs, std::span<std::uint8_t> segment) override;
  void waitForInput(std::int16_t port, Millis deadline) override;
  void waitForOutput(std::int16_t port, Millis deadline) override;
  // A driver that cannot tell, as a DOS one: the line never goes away.
  bool lineGone(std::int16_t) override { return false; }
  std::string portDevice(std::int16_t) const override { return device; }

  // Bytes the modem sends, arriving in the driver's input buffer at an elapsed time.
  void arrive(Millis at, std::string bytes);
  std::size_t inputWaiting() const;

  std::uint16_t initialiseAnswer = fossil::signature;
  // The device the host would name for every port.
  std::string device = "/dev/ttyS0";
  // How many of the offered bytes a write block takes; all of them when unset.
  std::function<std::size_t(std::size_t offered)> take;
  // The status answer's output-empty bit; always empty when unset.
  std::function<bool()> outputEmpty;
  // Error numbers raised by calls of a function (by AH), one per call, the first first.
  std::map<std::uint8_t, std::deque<int>> failures;
  // Called with each piece a write block took, e.g. to schedule the modem's answer.
  std::function<void(const std::string& taken)> onWrite;

  std::vector<FossilCall> calls;
  std::string received;  // everything the modem was sent
  int waitsForInput = 0;
  int waitsForOutput = 0;

  std::vector<std::uint8_t> functions() const;

 private:
  FakeClock& clock_;
  std::multimap<Millis, std::string> pending_;
  std::string input_;
};

// A log file system in memory, with other programs' locks and failures to order.
class FakeLogFiles : public LogFiles {
 public:
  std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) override;
  void create(const std::string& path) override;

  std::map<std::string, std::string> files;
  std::map<std::string, Sharing> heldByOthers;          // a lock another program holds
  std::set<std::string> appendOnly;                     // files the system lets only grow
  std::map<std::string, std::deque<int>> openFailures;  // raised by opens, one per open
  std::map<std::string, int> createFailures;            // error number raised by create
  std::optional<std::size_t> diskRoom;                  // bytes the files may still grow by
  std::vector<std::pair<std::string, Sharing>> opens;
  int openNow = 0;
  int entryLocks = 0;  // entry locks taken
  // Called with the file's bytes before each write, e.g. for another writer appending meanwhile.
  std::function<void(std::string& bytes)> beforeWrite;

 private:
  friend class FakeLogFile;
};

// A signal's request to end the run, as a test sets it: `signal` once it has come.
class FakeEndRequests : public EndRequests {
 public:
  void check() override {
    if (signal != 0) throw RunInterrupted{signal};
  }
  int signal = 0;
};

// Draws nowhere; counts the characters it was handed.
class NullRenderer : public Renderer {
 public:
  void clear(Colour) override {}
  void moveCursor(int, int) override {}
  void put(std::string_view bytes, Colour) override { characters += bytes.size(); }
  void lineEnd(bool) override {}
  void bell() override {}
  void finish(int, int) override {}

  std::size_t characters = 0;
};

struct FakePlatform {
  FakeClock clock;
  FakeFossil fossil{clock};
  NullRenderer renderer;
  ScreenConsole console{renderer};
  FakeLogFiles logs;
  Diagnostics diagnostics;
  FakeEndRequests endRequests;
  Platform platform{fossil, console, clock, logs, diagnostics, endRequests};

  const ScreenModel& screen() const { return console.model(); }
};

}  // namespace korvex::support
