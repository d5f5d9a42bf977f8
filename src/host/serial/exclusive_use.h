#pragma once

// A device held for this run alone: an exclusive flock(2) on it, as programs that keep no lock
// files take one, and for a terminal its exclusive mode (TIOCEXCL), so that no other process
// but root's can open it meanwhile. The mode is given back when the hold ends.

#include <optional>
#include <string>

namespace korvex {

class ExclusiveUse {
 public:
  ExclusiveUse() = default;
  ExclusiveUse(ExclusiveUse&& other) noexcept;
  ExclusiveUse& operator=(ExclusiveUse&& other) noexcept;
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  // Gives the exclusive mode back and lets the flock go; the descriptor stays open.
  ~ExclusiveUse();

  // Takes the open device `fd` for the run; nothing, with `why` telling why, when another
  // program holds it: its flock, or an exclusive mode already set (which does not bind root).
  static std::optional<ExclusiveUse> take(int fd, std::string& why);

 private:
  explicit ExclusiveUse(int fd, bool modeSet) : fd_(fd), modeSet_(modeSet) {}
  void release();

  int fd_ = -1;
  bool modeSet_ = false;  // this run set the exclusive mode
};

}  // namespace korvex
