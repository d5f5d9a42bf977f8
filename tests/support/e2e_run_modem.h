#pragma once

// The modem simulator's own answer to a command, asked for directly, as the reference that a
// korvex run's log and screen are checked against.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::e2e {

// Everything a fresh simulator started with `options` sends back for `command` (echo included).
std::string referenceReply(const std::string& modemBinary, std::vector<std::string> options,
                           std::string_view command);

}  // namespace korvex::e2e
