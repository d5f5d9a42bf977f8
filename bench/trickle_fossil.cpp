/*
 * Answers driver calls from the loaded reply, accepting every write in full and discarding its
 * bytes.
 */
#include "trickle_fossil.h"

namespace korvex::bench {

void TrickleFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  switch (regs.ah()) {
    case fossil::initialise:
      regs.ax = fossil::signature;
      break;
    case fossil::status:
      regs.ax = fossil::outputEmpty | fossil::roomToWrite | fossil::alwaysSet;
      break;
    case fossil::readBlock: {
      const bool room = regs.cx > 0 && regs.di < segment.size();
      const bool waiting = next_ < reply_.size();
      // AX is the count delivered: a three-byte reply gives 1 three times, then 0.
      regs.ax = room && waiting ? 1 : 0;
      if (regs.ax == 1) segment[regs.di] = static_cast<std::uint8_t>(reply_[next_++]);
      break;
    }
    case fossil::writeBlock:
      regs.ax = regs.cx;
      break;
    default:
      break;
  }
}

void TrickleFossil::waitForInput(std::int16_t, Millis deadline) {
  // Unread bytes make the wait return at once; after the last, fake time jumps to the deadline.
  if (next_ >= reply_.size()) clock_.advanceTo(deadline);
}

}  // namespace korvex::bench
