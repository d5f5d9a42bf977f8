#pragma once

// The simulator's command line, read by getopt_long: long options (--tcp 4001, --tcp=4001) and
// -h. Long options are never abbreviated, so that a script's option keeps its meaning when
// another option beginning like it is added.

#include <string>
#include <vector>

#include "modem/options.h"

namespace korvex::modem {

// Throws OptionError for an unknown or abbreviated option, a missing value, a value given to an
// option that takes none, an argument that is no option, and as optionsFrom() does.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace korvex::modem
