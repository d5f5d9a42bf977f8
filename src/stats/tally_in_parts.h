#pragma once

// Reads a plain log in parts at once, each part on a thread of its own, into one tally: the
// same figures as one reader going through the log from start to end, in a fraction of the
// time on a machine with several processors.

#include "stats/byte_source.h"
#include "stats/log_parts.h"
#include "stats/tally.h"

namespace korvex::stats {

// Adds the figures of the log of `size` bytes to `into`. A part that fails ends the log there:
// the figures of the parts before it and of its own entries up to the failure are added, and
// the failure is raised again.
void tallyInParts(ByteSource& log, std::uint64_t size, const PartPlan& plan, Tally& into);

}  // namespace korvex::stats
