#pragma once

// Job control: a stop (Ctrl-Z, or a background read or write of the terminal) must leave the
// user's terminal and the mailer's serial line as they were, and a SIGCONT takes them again.
// What holds such a setting enlists with the SignalWatch, which calls it around the stop.

namespace korvex {

class StopParticipant {
 public:
  virtual ~StopParticipant() = default;
  // Before the process stops: put back what was changed for the run.
  virtual void giveBack() = 0;
  // After SIGCONT: set it for the run again.
  virtual void takeAgain() = 0;
};

}  // namespace korvex
