#pragma once

// The terminal's answer to the cursor position question (ESC [ row ; column R) picked out of what
// arrives on its input: everything else there is the caller's keys, kept in order.

#include <optional>
#include <string>

#include "console/renderers.h"

namespace korvex {

class CursorReportReader {
 public:
  // Takes the next byte of input; true once the answer is complete.
  bool take(char byte);
  const std::optional<TerminalStart>& answer() const { return answer_; }
  // The bytes that were not the answer, an answer begun but not finished included.
  std::string keys() const { return keys_ + partial_; }

 private:
  std::string partial_;
  std::string keys_;
  std::optional<TerminalStart> answer_;
};

}  // namespace korvex
