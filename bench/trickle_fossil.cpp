#include "trickle_fossil.h"

namespace korvex::bench {

namespace {

constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kInitialise = 0x04;
constexpr std::uint8_t kReadBlock = 0x18;
constexpr std::uint8_t kWriteBlock = 0x19;
constexpr std::uint16_t kOutputEmptyWithRoom = 0x6008;
constexpr std::uint16_t kSignature = 0x1954;

}  // namespace

void TrickleFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  switch (regs.ah()) {
    case kInitialise:
      regs.ax = kSignature;
      break;
    case kStatus:
      regs.ax = kOutputEmptyWithRoom;
      break;
    case kReadBlock: {
      const bool room = regs.cx > 0 && regs.di < segment.size();
      const bool waiting = next_ < reply_.size();
      regs.ax = room && waiting ? 1 : 0;
      if (regs.ax == 1) segment[regs.di] = static_cast<std::uint8_t>(reply_[next_++]);
      break;
    }
    case kWriteBlock:
      regs.ax = regs.cx;
      break;
    default:
      break;
  }
}

void TrickleFossil::waitForInput(std::int16_t, Millis deadline) {
  if (next_ >= reply_.size()) clock_.advanceTo(deadline);
}

}  // namespace korvex::bench
