#pragma once

// A pseudo-terminal whose master the test holds, and a child process in whose foreground its
// slave is the controlling terminal: the code under test runs in the child, the test plays the
// terminal (it reads what the child sends and types or answers on the master).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/pipes.h"
#include "support/pseudo_terminal.h"

namespace korvex::terminal_test {

using Millis = std::chrono::milliseconds;
inline constexpr Millis generous{20000};

class TerminalSession {
 public:
  // What the child runs, given a descriptor of the slave (its controlling terminal) and a way
  // to wait for the test's next step; it returns a report for the test.
  using Body = std::function<std::string(int terminal, const std::function<void()>& waitForTest)>;

  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  const std::string& slavePath() const { return pty_.slavePath(); }
  int master() const { return pty_.master(); }

  // Starts the child; it runs `body` at once.
  void start(const Body& body);
  // Ends the child's current wait for the test.
  void proceed();
  // What the child has sent to the terminal up to and including `marker`; what came, when the
  // time-out passed first.
  std::string readUntil(std::string_view marker, Millis timeout = generous);
  // Types bytes into the terminal's input.
  void type(std::string_view bytes);
  // Waits for the child's end: its report, and everything it sent that was not read yet.
  std::string finish();
  std::string rest() const { return received_; }

 private:
  support::PseudoTerminal pty_;
  support::Pipe toChild_;
  support::Pipe report_;
  std::optional<support::ChildProcess> child_;
  std::string received_;
};

}  // namespace korvex::terminal_test
