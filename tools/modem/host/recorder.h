#pragma once

// Keeps every byte the client sent in a file, written through at once so a test can read it
// while the simulator runs.

#include <string>
#include <string_view>

#include "modem/host/line_io.h"

namespace korvex::modem {

class Recorder {
 public:
  // An empty path records nothing.
  explicit Recorder(const std::string& path);

  void record(std::string_view bytes);

 private:
  UniqueFd file_;
};

}  // namespace korvex::modem
