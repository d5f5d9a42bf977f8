/*
 * Tries the folders of PATH in order and gives the first path that access() reports as executable
 * for this process.
 */
#include "support/program_path.h"

#include <unistd.h>

#include <cstdlib>

namespace korvex::support {

std::optional<std::string> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  const std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` lets an empty last folder count: in "/bin:", of length 5, the second round starts at
  // 5 and looks in the current folder.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    const std::string_view folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/";
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace korvex::support
