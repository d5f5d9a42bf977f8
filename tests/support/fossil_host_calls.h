#pragma once

// Register-level FOSSIL calls for the host layer's tests, and what they need to watch them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fossil/fossil_interrupt.h"

namespace korvex {

// The status bits of the queues: output empty, room to write, input waiting; and their answer
// for a line with nothing queued either way.
inline constexpr std::uint16_t kQueueStatus =
    fossil::outputEmpty | fossil::roomToWrite | fossil::inputWaiting;
inline constexpr std::uint16_t kIdleQueues = fossil::outputEmpty | fossil::roomToWrite;

Registers fossilRegisters(std::uint8_t function, std::uint16_t port, std::uint16_t cx = 0,
                          std::uint16_t di = 0);
Registers fossilCall(FossilInterrupt& driver, std::uint8_t function, std::uint16_t port);
// One 18h call: what it copied, at most `cx` bytes.
std::string fossilReadOnce(FossilInterrupt& driver, std::uint16_t port, std::uint16_t cx);
// 18h calls with input waits between them, until `count` bytes came or `within` passed.
std::string fossilReceive(FossilInterrupt& driver, std::uint16_t port, std::size_t count,
                          Millis within);
// 19h calls until every byte was taken or `within` passed; how many were taken.
std::size_t fossilSend(FossilInterrupt& driver, std::uint16_t port, std::string_view bytes,
                       Millis within);

// 00h to FFh, in order.
std::string everyByteValue();
// The processor time the calling thread has used.
Millis threadCpuTime();

}  // namespace korvex
