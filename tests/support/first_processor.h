#pragma once

// The first processor this process may run on (its CPU affinity), for running a program on one
// processor with `taskset -c`.

#include <string>

namespace korvex::support {

std::string firstProcessor();

}  // namespace korvex::support
