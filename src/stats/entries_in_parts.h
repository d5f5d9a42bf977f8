#pragma once

// Reads a plain log in parts, several at once, and hands its entries on in the log's order, each
// with its line number in the whole log: the entries, in the order, that one reader going
// through the log from start to end hands on. Memory stays bounded by the parts read at once,
// never by the log: a round of parts is read while the one before is handed on.

#include <functional>

#include "stats/byte_source.h"
#include "stats/entry_reader.h"
#include "stats/log_parts.h"

namespace korvex::stats {

// Hands the entries of the log of `size` bytes to `sink`. The parts are `plan.smallestPart`
// long, largestOrderedPart at most, `plan.readers` of them read at once. `stopped` is asked after
// each part's entries and ends the reading when it says so. A part that fails ends the log there,
// as in tallyInParts().
void entriesInParts(ByteSource& log, std::uint64_t size, const PartPlan& plan, EntrySink& sink,
                    const std::function<bool()>& stopped);

}  // namespace korvex::stats
