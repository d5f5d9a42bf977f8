#pragma once

// The program driver: one pass from the command tail to the exit code. It runs the steps of a
// run in their fixed order, and every error raised on the way is answered by the exit path that
// the error route in force names: usage, not-listening, or the end at once. An error raised while
// an exit path already answers one gives the fatal end.

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/platform.h"
#include "fossil/fossil_port.h"
#include "text/text.h"

namespace korvex {

inline constexpr std::string_view bannerLine =
    "KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view noDriverMessage = "no fossil to be activated !!!";

inline constexpr int exitFatal = 255;

class ProgramDriver {
 public:
  explicit ProgramDriver(Platform& platform);

  // Runs the whole pass and returns the exit code; the caller ends the process with it.
  int run(std::string_view commandTail);
  // True once the run has taken the fatal end.
  bool endedFatally() const { return endedFatally_; }

 private:
  enum class Route { usage, notListening, endAtOnce };

  // Runs an exit path (or the run itself) under the error route: an error raised in it is
  // answered by the path the route names.
  template <typename Path>
  int underErrorRoute(Path path);
  int takeExitPathFor(int errorNumber);
  void switchRoute(Route route);

  int runSteps(std::string_view commandTail);
  void noteNoReply();
  void banner();
  void normalEnd();
  int usagePath();
  int commonExit();
  int notListeningPath();
  int noDriverPath();
  int fatalEnd(std::string_view line);

  Platform& platform_;
  RunSettings settings_;
  Text reply_;
  FossilPort port_;
  Route route_ = Route::usage;
  int errorNumber_ = 0;
  bool answeringAnError_ = false;
  bool endedFatally_ = false;
};

// A number as the console writes it: a blank (or minus sign), the digits and a blank after them.
std::string consoleNumber(long value);

}  // namespace korvex
