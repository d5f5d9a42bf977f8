/*
 * Drives a FOSSIL driver through its registers alone, as a DOS program would. The single calls
 * build a register set, make the call and read the answer from it; the receive and send loops
 * repeat block calls, with the driver's own waits between them, until the count or a deadline on
 * the monotonic clock is reached.
 */
#include "support/fossil_host_calls.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "host/process/posix_clock.h"

namespace korvex {

Registers fossilRegisters(std::uint8_t function, std::uint16_t port, std::uint16_t cx,
                          std::uint16_t di) {
  Registers regs;
  // The function number belongs in AH, so 18h gives AX 1800h with AL zero.
  regs.ax = static_cast<std::uint16_t>(function << 8);
  regs.dx = port;
  regs.cx = cx;
  regs.di = di;
  regs.ds = kDataSegment;
  regs.es = kDataSegment;
  return regs;
}

Registers fossilCall(FossilInterrupt& driver, std::uint8_t function, std::uint16_t port) {
  Registers regs = fossilRegisters(function, port);
  driver.call(regs, {});
  return regs;
}

std::string fossilReadOnce(FossilInterrupt& driver, std::uint16_t port, std::uint16_t cx) {
  std::vector<std::uint8_t> segment(cx);
  Registers regs = fossilRegisters(fossil::readBlock, port, cx);
  driver.call(regs, segment);
  // AX answers with the number of bytes copied; capping it at `cx` keeps a larger answer from
  // reading past the segment.
  return std::string(segment.begin(), segment.begin() + std::min<std::ptrdiff_t>(regs.ax, cx));
}

std::string fossilReceive(FossilInterrupt& driver, std::uint16_t port, std::size_t count,
                          Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  while (received.size() < count && monotonicNow() < deadline) {
    driver.waitForInput(static_cast<std::int16_t>(port), deadline);
    // Each call may bring up to 1024 bytes, so the result can be longer than `count`.
    received += fossilReadOnce(driver, port, 1024);
  }
  return received;
}

std::size_t fossilSend(FossilInterrupt& driver, std::uint16_t port, std::string_view bytes,
                       Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::vector<std::uint8_t> segment(bytes.begin(), bytes.end());
  std::size_t taken = 0;
  while (taken < segment.size() && monotonicNow() < deadline) {
    // CX is what remains and DI where it starts: with 100 of 300 bytes taken, CX is 200 and DI
    // 100. Both are 16 bits wide, so `bytes` has to stay below 64 KiB.
    Registers regs = fossilRegisters(fossil::writeBlock, port,
                                     static_cast<std::uint16_t>(segment.size() - taken),
                                     static_cast<std::uint16_t>(taken));
    driver.call(regs, segment);
    taken += regs.ax;
    // Only a call that took nothing waits for room; after a partial take the rest is offered at
    // once.
    if (regs.ax == 0) driver.waitForOutput(static_cast<std::int16_t>(port), deadline);
  }
  return taken;
}

std::string everyByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

Millis threadCpuTime() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  // Fractions of a millisecond are cut off: 1 s and 2,999,999 ns give 1002.
  return Millis{used.tv_sec * 1000 + used.tv_nsec / 1'000'000};
}

}  // namespace korvex
