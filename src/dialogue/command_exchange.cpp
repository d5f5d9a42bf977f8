/*
 * Runs one command over a serial port: write it, let the line settle, then gather the reply block
 * by block. The collection succeeds when a final code appears in the reply and gives nothing on a
 * time-out or a lost line, where the partial reply is discarded.
 */
#include "dialogue/command_exchange.h"

#include <array>
#include <string_view>

namespace korvex {

namespace {

constexpr std::array<std::string_view, 4> kFinalCodes = {"\r\nOK\r\n", "\r\n0\r\n", "\r\nERROR\r\n",
                                                         "\r\n4\r\n"};
constexpr std::size_t kLongestFinalCode = 9;
constexpr std::int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

}  // namespace

bool completesFinalCode(std::string_view reply, std::size_t searchedBefore) {
  // Goes back eight bytes, one less than the longest code, to catch a code split between blocks:
  // with 20 bytes searched, the search starts at 12.
  std::size_t from =
      searchedBefore > kLongestFinalCode - 1 ? searchedBefore - (kLongestFinalCode - 1) : 0;
  std::string_view tail = reply.substr(std::min(from, reply.size()));
  for (std::string_view code : kFinalCodes) {
    if (tail.find(code) != std::string_view::npos) return true;
  }
  return false;
}

bool endsInError(std::string_view reply) {
  std::size_t lastEnd = 0;
  bool error = false;
  for (std::size_t index = 0; index < kFinalCodes.size(); ++index) {
    const std::size_t at = reply.rfind(kFinalCodes[index]);
    // The code that ends last decides: in "\r\nOK\r\n\r\nERROR\r\n" OK ends at 6 and ERROR at 15,
    // so the reply is an error.
    if (at == std::string_view::npos || at + kFinalCodes[index].size() <= lastEnd) continue;
    lastEnd = at + kFinalCodes[index].size();
    error = kFinalCodes[index] == "\r\nERROR\r\n" || kFinalCodes[index] == "\r\n4\r\n";
  }
  return error;
}

void settle(Clock& clock) {
  const std::int32_t start = clock.timeOfDay();
  for (;;) {
    // Adding a day carries the count over midnight: from 8639990 to 5 is 15 hundredths.
    std::int32_t passed = (clock.timeOfDay() - start + kHundredthsPerDay) % kHundredthsPerDay;
    if (passed > settleHundredths) return;
    clock.sleepFor(Millis((settleHundredths + 1 - passed) * 10));
  }
}

std::optional<Text> exchangeCommand(FossilPort& port, const Text& command, Clock& clock) {
  port.writeText(command);
  settle(clock);
  Text reply;
  // Counted from after the settle wait, which therefore takes nothing from the reply's time.
  const Millis deadline = clock.elapsed() + replyTimeout;
  for (;;) {
    Text block = port.readBlock();
    std::size_t searched = static_cast<std::size_t>(reply.length());
    reply += block;
    // Tested before the deadline, so a code read in the last block still counts.
    if (completesFinalCode(reply.view(), searched)) return reply;
    if (clock.elapsed() >= deadline) return std::nullopt;
    if (block.empty()) {
      // A device that went away ends the collection as the time-out would, without waiting it out.
      if (port.lineGone()) return std::nullopt;
      port.waitForInput(deadline);
    }
  }
}

}  // namespace korvex
