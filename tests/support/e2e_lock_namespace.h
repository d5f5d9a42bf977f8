#pragma once

// A lock directory of the test's own: the host's serial programs keep their port locks in
// /var/lock, which every test and program on the machine shares. The test process (while it
// is still single-threaded) moves into a mount namespace of its own with an empty tmpfs over
// the lock directory, writable by all and sticky as the host's; the programs it starts from
// then on see that one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::e2e {

inline constexpr const char* hostLockDirectory = "/var/lock";

// Nothing once done; otherwise why it cannot be done here (for the test's skip message).
std::optional<std::string> takePrivateLockDirectory();

// The lock files in the lock directory by name, each with its text (a mark for one that is no
// regular file), in name order.
std::vector<std::pair<std::string, std::string>> lockFiles();

}  // namespace korvex::e2e
