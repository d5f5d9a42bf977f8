#pragma once

// The doors through which a run reaches its host. Everything above src/platform sees only these
// interfaces; each has a real implementation (posix_*.cpp) and an in-memory fake for tests.
// Host failures come out of them as numbered errors (RunError), the way DOS reported them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace korvex {

// A point on the monotonic elapsed-time scale, or a span of it.
using Millis = std::chrono::milliseconds;

// The registers of one FOSSIL call (interrupt 14h).
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  friend bool operator==(const Registers&, const Registers&) = default;
};

// The FOSSIL functions the program calls (in AH) and what the driver answers.
namespace fossil {
inline constexpr std::uint8_t status = 0x03;
inline constexpr std::uint8_t initialise = 0x04;
inline constexpr std::uint8_t deinitialise = 0x05;
inline constexpr std::uint8_t readBlock = 0x18;
inline constexpr std::uint8_t writeBlock = 0x19;
// AX after a successful initialise.
inline constexpr std::uint16_t signature = 0x1954;
// Status bits in AX: output buffer empty (AH bit 6), room in it (AH bit 5), and AL bit 3, which
// a driver always sets.
inline constexpr std::uint16_t outputEmpty = 0x4000;
inline constexpr std::uint16_t roomToWrite = 0x2000;
inline constexpr std::uint16_t alwaysSet = 0x0008;
}  // namespace fossil

// The program's data segment as the driver sees it in DS and ES; texts live in it too.
inline constexpr std::uint16_t kDataSegment = 0x1000;

class FossilInterrupt {
 public:
  virtual ~FossilInterrupt() = default;
  // Raises interrupt 14h. `segment` is the memory that ES addresses: the buffer of a block call,
  // read or written from offset DI on; empty for calls without a buffer.
  virtual void call(Registers& regs, std::span<std::uint8_t> segment) = 0;
  // Gives up the time slice until the port has input waiting or the deadline passes.
  virtual void waitForInput(std::int16_t port, Millis deadline) = 0;
  // Gives up the time slice while the port's output drains, at most until the deadline.
  virtual void waitForOutput(std::int16_t port, Millis deadline) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day in hundredths of a second since midnight, 0 to 8639999.
  virtual std::int32_t timeOfDay() = 0;
  // Monotonic elapsed time, unaffected by midnight or by setting the clock.
  virtual Millis elapsed() = 0;
  // Gives up the time slice for the given span.
  virtual void sleepFor(Millis span) = 0;
};

// Colours as foreground 0..31 (16 and up blink) on background 0..7; rows and columns from 1.
class Console {
 public:
  virtual ~Console() = default;
  virtual void clear() = 0;
  virtual void setColour(int foreground, int background) = 0;
  virtual void moveCursor(int row, int column) = 0;
  virtual void write(std::string_view text) = 0;
  virtual void writeLine(std::string_view text) = 0;
  virtual void bell() = 0;
};

enum class Sharing { denyNone, denyWrite };

// An open log file, holding its sharing lock until it is destroyed.
class LogFile {
 public:
  virtual ~LogFile() = default;
  virtual std::int64_t size() = 0;
  virtual std::string read(std::int64_t offset, std::size_t count) = 0;
  // Writes at a position; raises 61 when fewer bytes reach the disk.
  virtual void writeAt(std::int64_t offset, std::string_view bytes) = 0;
  // Writes at the end as one piece that no other writer's bytes can split; raises 61 likewise.
  virtual void append(std::string_view bytes) = 0;
};

class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Opens for reading and writing with the sharing mode; nullptr when the file does not exist.
  // Raises 52, 67, 70, 73, 75 or 76 for the other refusals.
  virtual std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) = 0;
  // Creates the file with normal attributes, never emptying one that exists meanwhile.
  virtual void create(const std::string& path) = 0;
};

// Everything a run touches, handed to the driver as one bundle.
struct Platform {
  FossilInterrupt& fossil;
  Console& console;
  Clock& clock;
  LogFiles& logs;
};

// Raised out of a wait when the host asks the run to end (SIGTERM, SIGINT, SIGHUP).
struct RunInterrupted {
  int signal;
};

}  // namespace korvex
