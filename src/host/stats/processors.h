#pragma once

// How many processors this process may run on (its CPU affinity, as taskset or a container
// sets it), for the readers of a large log.

namespace korvex::stats {

// At least 1.
unsigned availableProcessors();

}  // namespace korvex::stats
