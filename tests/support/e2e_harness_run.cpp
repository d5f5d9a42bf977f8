// Running a program under the harness: on pipes, a file or a controlling terminal of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "support/e2e_harness.h"

extern char** environ;

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view cursorQuery = "\x1b[6n";
constexpr unsigned short terminalRows = 25;
constexpr unsigned short terminalColumns = 80;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::pair<Fd, Fd> makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) fail("pipe2");
  return {Fd(ends[0]), Fd(ends[1])};
}

std::vector<std::string> environmentWith(const Environment& extra) {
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

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The master of a new pseudo-terminal of 80x25, and its slave opened for the child.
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

// The child's descriptors: what becomes its standard output and standard error.
struct ChildEnds {
  int output = -1;
  int errors = -1;
  int controllingTerminal = -1;
};

[[noreturn]] void becomeChild(const ChildEnds& ends, const char* binary, char** argv, char** envp,
                              const std::string& workingDirectory) {
  if (ends.controllingTerminal >= 0) {
    ::setsid();
    ::ioctl(ends.controllingTerminal, TIOCSCTTY, 0);
  }
  int nothing = ::open("/dev/null", O_RDONLY);
  ::dup2(nothing, STDIN_FILENO);
  ::dup2(ends.output, STDOUT_FILENO);
  ::dup2(ends.errors, STDERR_FILENO);
  if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) < 0) ::_exit(126);
  ::execve(binary, argv, envp);
  ::_exit(127);
}

void answerQueries(RunResult& result, std::size_t& scanned, int terminal,
                   const RunOptions& options) {
  std::size_t found;
  while ((found = result.output.find(cursorQuery, scanned)) != std::string::npos) {
    scanned = found + cursorQuery.size();
    ++result.cursorQueries;
    if (!options.answerCursorQueries) continue;
    char answer[32];
    int length = std::snprintf(answer, sizeof answer, "\x1b[%d;%dR", options.cursorRow,
                               options.cursorColumn);
    if (::write(terminal, answer, static_cast<std::size_t>(length)) != length) {
      ADD_FAILURE() << "could not answer the cursor position query";
    }
  }
  scanned = std::max(scanned,
                     result.output.size() - std::min(result.output.size(), cursorQuery.size() - 1));
}

// Reads both streams until they end (the child and everything it started closed them) or the
// deadline passes; false for the deadline.
bool collect(RunResult& result, Fd& output, Fd& errors, const RunOptions& options, bool terminal,
             Clock::time_point deadline) {
  std::size_t scanned = 0;
  while (output || errors) {
    std::array<pollfd, 2> watched{{{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}}};
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (::poll(watched.data(), watched.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
      fail("poll");
    }
    for (std::size_t index = 0; index < watched.size(); ++index) {
      if (watched[index].revents == 0) continue;
      Fd& stream = index == 0 ? output : errors;
      std::string& sink = index == 0 ? result.output : result.errorOutput;
      char chunk[4096];
      ssize_t count = ::read(stream.get(), chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        stream.reset();
        continue;
      }
      sink.append(chunk, static_cast<std::size_t>(count));
      if (terminal && index == 0) answerQueries(result, scanned, output.get(), options);
    }
  }
  return true;
}

}  // namespace

RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const Environment& extraEnv, OutputMode mode, const RunOptions& options) {
  std::vector<std::string> argvTexts{binary};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = environmentWith(extraEnv);
  std::vector<char*> argv = pointersTo(argvTexts);
  std::vector<char*> envp = pointersTo(envTexts);

  RunResult result;
  TempDir scratch;
  const std::string outputFile = scratch.file("stdout");
  Fd output;
  Fd errors;
  Fd childOutput;
  Fd childErrors;
  ChildEnds ends;
  if (mode == OutputMode::terminal) {
    Terminal terminal = openTerminal();
    output = std::move(terminal.master);
    childOutput = std::move(terminal.slave);
    ends = {childOutput.get(), childOutput.get(), childOutput.get()};
  } else {
    auto [errorRead, errorWrite] = makePipe();
    errors = std::move(errorRead);
    childErrors = std::move(errorWrite);
    if (mode == OutputMode::plain) {
      auto [outputRead, outputWrite] = makePipe();
      output = std::move(outputRead);
      childOutput = std::move(outputWrite);
    } else {
      childOutput = Fd(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (!childOutput) fail("create " + outputFile);
    }
    ends = {childOutput.get(), childErrors.get(), -1};
  }

  const auto deadline = Clock::now() + options.timeout;
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0)
    becomeChild(ends, binary.c_str(), argv.data(), envp.data(), options.workingDirectory);
  childOutput.reset();
  childErrors.reset();

  bool inTime = collect(result, output, errors, options, mode == OutputMode::terminal, deadline);
  std::optional<int> status;
  if (inTime) {
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
    status = waitForChild(pid, std::max(left, Millis(0)));
  }
  if (!status) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    int killed = 0;
    ::waitpid(pid, &killed, 0);
    status = killed;
    ADD_FAILURE() << binary << " did not end within " << options.timeout.count() << " ms";
  }
  if (mode == OutputMode::file) result.output = readFileBytes(outputFile);
  result.exitCode = exitCodeOf(*status);
  result.signalled = WIFSIGNALED(*status);
  result.signal = result.signalled ? WTERMSIG(*status) : 0;
  return result;
}

}  // namespace korvex::e2e
