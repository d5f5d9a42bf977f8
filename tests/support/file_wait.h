#pragma once

// Waiting for a file to reach a state, woken by inotify instead of sleeping.

#include <functional>
#include <string>
#include <string_view>

#include "support/deadline.h"

namespace korvex::support {

// Waits until the file's whole content satisfies `ready`; false when the time-out passed first.
bool waitForFile(const std::string& path, const std::function<bool(const std::string&)>& ready,
                 Millis timeout);
bool waitForFileContaining(const std::string& path, std::string_view needle, Millis timeout);

}  // namespace korvex::support
