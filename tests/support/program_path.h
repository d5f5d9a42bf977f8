#pragma once

// Finding an installed program as a shell does, for the tests and benchmarks that run one.

#include <optional>
#include <string>
#include <string_view>

namespace korvex::support {

// The first executable file `name` in the folders of PATH (/usr/bin:/bin when PATH is unset; an
// empty folder is the current one), or nothing when none is there.
std::optional<std::string> findOnPath(std::string_view name);

}  // namespace korvex::support
