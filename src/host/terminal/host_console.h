#pragma once

// The run's console on the host's standard output. On a terminal that can show the 80 x 25
// screen (TERM set and not dumb), the screen model is drawn with ANSI sequences, in colour unless
// NO_COLOR says otherwise; anything else gets plain lines, a terminal too small for the screen
// with colours. Outside bytes show as code page 437 glyphs where the locale's character set is
// UTF-8, as '?' elsewhere. The output is held back and written when the run is about to wait
// (flush()) and at the end; the terminal is given back at the end and around a stop, for which
// the console enlists with the SignalWatch while it lives.

#include <memory>
#include <optional>

#include "clock/clock.h"
#include "console/console_mode.h"
#include "console/flush_before_waits.h"
#include "console/held_output.h"
#include "console/renderers.h"
#include "console/screen.h"
#include "host/process/signal_watch.h"
#include "host/process/stop_participant.h"
#include "host/terminal/cursor_query.h"
#include "host/terminal/descriptor_channel.h"
#include "host/terminal/terminal_settings.h"
#include "host/unique_fd.h"

namespace korvex {

class HostConsole : public ScreenOutput, public StopParticipant {
 public:
  // `clock` measures how long a blocked standard output has held the run. On a terminal in
  // whose foreground the run is, keys typed during the run are not echoed (they stay in its
  // input for the caller); its settings are claimed through `terminals`.
  HostConsole(SignalWatch& signals, Clock& clock, TerminalSettingsRegistry& terminals, int fd = 1);
  ~HostConsole() override;
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  Console& console() { return *console_; }
  const ConsoleMode& mode() const { return mode_; }

  // Before a wait of the run: writes what is held and looks for the terminal's answer. Raises
  // RunInterrupted when a signal came while it waited for standard output.
  void flush() override;
  // Gives the terminal back (scrolling region, colours, autowrap, its input settings), ends a line
  // left open and writes what is held; done at the latest when the console goes away.
  void finish();

  void giveBack() override;
  void takeAgain() override;

 private:
  int fd_;
  SignalWatch& signals_;
  ConsoleEnvironment environment_;
  ConsoleMode mode_;
  DescriptorChannel channel_;
  HeldOutput held_;
  UniqueFd terminal_;
  std::unique_ptr<TerminalStartSource> start_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<ScreenConsole> console_;
  CursorQuery* query_ = nullptr;
  std::optional<TerminalClaim> echoOff_;
  bool finished_ = false;
};

}  // namespace korvex
