#pragma once

// Entries made in place for the tests of the figures: a report with the fields they count.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "stats/read_entry.h"

namespace korvex::stats::testentries {

inline LogEntry report(std::optional<std::string> reason, std::optional<std::uint64_t> speed = {},
                       std::optional<std::uint64_t> fcs = {},
                       std::optional<std::uint64_t> retrains = {}) {
  LogEntry entry;
  entry.reason = std::move(reason);
  entry.speed = speed;
  entry.counter(Counter::fcsErrors) = fcs;
  entry.counter(Counter::retrainsRequested) = retrains;
  return entry;
}

}  // namespace korvex::stats::testentries
