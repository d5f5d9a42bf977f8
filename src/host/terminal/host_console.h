#pragma once

// The run's console on the host's standard output: the screen model rendered with ANSI sequences
// when standard output is a terminal, as plain lines otherwise. This is the only place that asks
// the terminal where its cursor stands.

#include <memory>
#include <optional>

#include "console/renderers.h"
#include "console/screen.h"

namespace korvex {

// Writes everything it is given to a descriptor; a console that cannot be written to (a closed
// pipe, a full disk) loses its output but never ends the run.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  void send(std::string_view bytes) override;

 private:
  int fd_;
};

// Asks the terminal on `fd` where its cursor is (ESC [6n), waiting briefly for its answer, and
// how many rows it has. Gives nothing when `fd` is no terminal of the foreground, or when the
// terminal does not answer. Input typed ahead meanwhile is dropped with the answer.
std::optional<TerminalStart> queryTerminal(int fd);

class HostConsole {
 public:
  explicit HostConsole(int fd = 1);
  ~HostConsole();

  Console& console() { return *console_; }
  // Gives the terminal back (scrolling region, colours, autowrap); done at the latest when the
  // console goes away.
  void finish() { console_->finish(); }

 private:
  DescriptorSink sink_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<ScreenConsole> console_;
};

}  // namespace korvex
