#pragma once

// Where the log reader's rows and summary go: standard output.

#include <string_view>

namespace korvex::stats {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace korvex::stats
