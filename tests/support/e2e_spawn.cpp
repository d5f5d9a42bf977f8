// Starting a child for the harness's runs.

#include "support/e2e_spawn.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "support/e2e_run_texts.h"

extern char** environ;

namespace korvex::e2e {
namespace {

std::pair<Fd, Fd> makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) fail("pipe2");
  return {Fd(ends[0]), Fd(ends[1])};
}

// What a run's console depends on, the same wherever the suite runs: a terminal type that
// draws the screen, a UTF-8 locale and colours. `extra` may set each otherwise; an empty value
// counts as unset.
const Environment consoleDefaults = {
    {"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}, {"NO_COLOR", ""}};

// The test's environment with `extra` added; `extra` replaces variables of the same name.
std::vector<std::string> environmentWith(Environment extra) {
  for (const auto& variable : consoleDefaults) {
    bool given = std::any_of(extra.begin(), extra.end(),
                             [&](const auto& set) { return set.first == variable.first; });
    if (!given) extra.push_back(variable);
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    bool replaced = std::any_of(extra.begin(), extra.end(),
                                [name](const auto& variable) { return variable.first == name; });
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The texts' data as a null-terminated array for execve(); valid while `texts` is unchanged.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The master of a new 80x25 pseudo-terminal, and its slave opened for the child.
struct Terminal {
  Fd master;
  Fd slave;
};

Terminal openTerminal() {
  Terminal terminal{Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), Fd()};
  if (!terminal.master) fail("posix_openpt");
  if (::grantpt(terminal.master.get()) < 0 || ::unlockpt(terminal.master.get()) < 0) {
    fail("grantpt");
  }
  winsize size{terminalRows, terminalColumns, 0, 0};
  if (::ioctl(terminal.master.get(), TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
  terminal.slave = Fd(::open(::ptsname(terminal.master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.slave) fail("open the terminal's slave");
  return terminal;
}

}  // namespace

void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

ExecArguments::ExecArguments(const std::string& binary, const std::vector<std::string>& args,
                             const Environment& extraEnv)
    : argvTexts_{binary}, envTexts_(environmentWith(extraEnv)) {
  argvTexts_.insert(argvTexts_.end(), args.begin(), args.end());
  argv_ = pointersTo(argvTexts_);
  envp_ = pointersTo(envTexts_);
}

ChildStreams openChildStreams(OutputMode mode, const std::string& outputFile) {
  ChildStreams streams;
  if (mode == OutputMode::terminal) {
    Terminal terminal = openTerminal();
    streams.output = std::move(terminal.master);
    streams.childOutput = std::move(terminal.slave);
    int slave = streams.childOutput.get();
    streams.ends = {slave, slave, slave};
    return streams;
  }
  auto [errorRead, errorWrite] = makePipe();
  streams.errors = std::move(errorRead);
  streams.childErrors = std::move(errorWrite);
  if (mode == OutputMode::plain) {
    auto [outputRead, outputWrite] = makePipe();
    streams.output = std::move(outputRead);
    streams.childOutput = std::move(outputWrite);
  } else {
    streams.childOutput =
        Fd(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!streams.childOutput) fail("create " + outputFile);
  }
  streams.ends = {streams.childOutput.get(), streams.childErrors.get(), -1};
  return streams;
}

bool answerCursorQueries(RunResult& result, std::size_t& scanned, int terminal,
                         const RunOptions& options) {
  bool answered = true;
  std::size_t found;
  while ((found = result.output.find(cursorQuery, scanned)) != std::string::npos) {
    scanned = found + cursorQuery.size();
    ++result.cursorQueries;
    if (!options.answerCursorQueries) continue;
    char answer[32];
    int length = std::snprintf(answer, sizeof answer, "\x1b[%d;%dR", options.cursorRow,
                               options.cursorColumn);
    if (::write(terminal, answer, static_cast<std::size_t>(length)) != length) answered = false;
  }
  scanned = std::max(scanned,
                     result.output.size() - std::min(result.output.size(), cursorQuery.size() - 1));
  return answered;
}

void becomeChild(const ChildEnds& ends, ExecArguments& call, const std::string& workingDirectory) {
  if (ends.controllingTerminal >= 0) {
    ::setsid();
    ::ioctl(ends.controllingTerminal, TIOCSCTTY, 0);
  }
  int nothing = ::open("/dev/null", O_RDONLY);
  ::dup2(nothing, STDIN_FILENO);
  ::dup2(ends.output, STDOUT_FILENO);
  ::dup2(ends.errors, STDERR_FILENO);
  if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) < 0) ::_exit(126);
  ::execve(call.binary(), call.argv(), call.envp());
  ::_exit(127);
}

}  // namespace korvex::e2e
