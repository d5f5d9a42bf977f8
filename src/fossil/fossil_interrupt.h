#pragma once

// The FOSSIL driver as the program reaches it: interrupt 14h with the registers of the
// published conventions. The port (fossil_port.h) is written against this interface alone; the
// host's stand-in and the tests' fake driver implement it.

#include <cstdint>
#include <span>
#include <string>

#include "clock/clock.h"

namespace korvex {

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
// Status bits in AX: output buffer empty (AH bit 6), room in it (AH bit 5), input waiting (AH
// bit 0), carrier detect (AL bit 7), and AL bit 3, which a driver always sets.
inline constexpr std::uint16_t outputEmpty = 0x4000;
inline constexpr std::uint16_t roomToWrite = 0x2000;
inline constexpr std::uint16_t inputWaiting = 0x0100;
inline constexpr std::uint16_t carrierDetect = 0x0080;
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
  // True once the port's device has gone away for good (unplugged, hung up, closed by the
  // peer): nothing more will arrive on it. A DOS driver cannot tell, and answers false.
  virtual bool lineGone(std::int16_t port) = 0;
  // The device the port stands for as the host names it ("/dev/ttyS1"), for the lines on
  // standard error; empty where the driver cannot tell, as a DOS one.
  virtual std::string portDevice(std::int16_t port) const = 0;
};

}  // namespace korvex
