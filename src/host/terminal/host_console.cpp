#include "host/terminal/host_console.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/terminal/console_environment.h"

namespace korvex {

namespace {

// A descriptor of the terminal for the cursor question, so that the caller's standard input
// need not be the terminal and its file status flags stay as they are.
int terminalForQuestions(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  return open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool inForegroundOf(int tty) {
  return tty >= 0 && tcgetpgrp(tty) == getpgrp();
}

// The terminal's settings without echo, for as long as the claim is in force.
std::optional<TerminalClaim> echoOffOn(int tty, TerminalSettingsRegistry& terminals) {
  if (!inForegroundOf(tty)) return std::nullopt;
  std::optional<TerminalClaim> claim = terminals.claim(tty);
  if (!claim) return std::nullopt;
  termios quiet = claim->current();
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  claim->set(quiet);
  return claim;
}

}  // namespace

HostConsole::HostConsole(SignalWatch& signals, Clock& clock, TerminalSettingsRegistry& terminals,
                         int fd)
    : fd_(fd),
      signals_(signals),
      environment_(consoleEnvironmentOf(fd)),
      mode_(chooseConsoleMode(environment_)),
      channel_(fd, signals),
      held_(channel_, clock) {
  if (environment_.terminal) {
    terminal_.reset(terminalForQuestions(fd));
    echoOff_ = echoOffOn(terminal_.get(), terminals);
  }
  if (mode_.layout == ConsoleLayout::screen) {
    auto query = std::make_unique<CursorQuery>(terminal_.get(), signals, terminals);
    query_ = query.get();
    start_ = std::move(query);
    AnsiOptions options{mode_.glyphs, mode_.colours,
                        environment_.rows > 0 ? environment_.rows : ScreenModel::rows};
    renderer_ = std::make_unique<AnsiRenderer>(held_, *start_, options);
  } else {
    renderer_ = std::make_unique<PlainRenderer>(held_, PlainOptions{mode_.glyphs, mode_.colours});
  }
  console_ = std::make_unique<ScreenConsole>(*renderer_);
  signals_.enlist(*this);
}

HostConsole::~HostConsole() {
  finish();
  signals_.withdraw(*this);
}

void HostConsole::flush() {
  if (query_ != nullptr) query_->look();
  held_.flush();
  // A signal seen while the screen waited ends the run here, as the wait that follows would.
  if (held_.interrupted()) signals_.check();
}

void HostConsole::finish() {
  if (finished_) return;
  finished_ = true;
  console_->finish();
  held_.flush();
  // A late answer must not reach the shell: it is waited for within its bound, unless a signal
  // is ending the run.
  if (query_ != nullptr) query_->end(!held_.interrupted());
  echoOff_.reset();
}

void HostConsole::giveBack() {
  console_->giveBack();
  // From the background of its terminal (a run started with &, the terminal set to stop its
  // writers) a write only raises SIGTTOU once more: what is held goes out after the stop.
  if (isatty(fd_) == 1 && tcgetpgrp(fd_) != getpgrp()) return;
  held_.sendWhatGoes();
  if (query_ != nullptr) query_->end(false);
  if (echoOff_) echoOff_->suspend();
}

void HostConsole::takeAgain() {
  if (echoOff_ && inForegroundOf(terminal_.get())) echoOff_->resume();
  console_->takeAgain();
}

}  // namespace korvex
