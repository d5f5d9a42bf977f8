#pragma once

// A pseudo-terminal whose master the test holds, and a child process in whose foreground its
// slave is the controlling terminal: the code under test runs in the child, the test plays the
// terminal (it reads what the child sends and types or answers on the master).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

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

  const std::string& slavePath() const { return slavePath_; }
  int master() const { return master_; }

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
  int master_ = -1;
  std::string slavePath_;
  pid_t child_ = -1;
  int toChild_ = -1;
  int report_ = -1;
  std::string received_;
};

}  // namespace korvex::terminal_test
