/*
 * Starts a program as a child process, drains its console output on a second thread and measures
 * what the run cost. runOnce collects CPU time and write calls up to the exit; millisUntilCommand
 * times the first command and then ends the child. In both, the parent gives up its copy of the
 * child's end right after the start, and the reader thread is joined only after the child has been
 * reaped, when the stream can close.
 */
#include "console_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/pipes.h"
#include "support/pseudo_terminal.h"

namespace korvex::bench {

namespace {

// Bounds a whole run in runOnce, but in drain just each single wait for more output.
constexpr int kRunBoundMs = 60000;
const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorAnswer = "\x1b[1;1R";

// The console's variables the same for every run, whatever the benchmark's environment.
support::Environment consoleVariables(const std::string& device) {
  return {{"KORVEX_COM1", device}, {"TERM", "xterm"}, {"LANG", "C.UTF-8"},
          {"LC_ALL", ""},          {"LC_CTYPE", ""},  {"NO_COLOR", ""}};
}

// Reads everything the run writes until its end of the stream closes, answering each cursor
// position query on a terminal when `answerQueries`.
std::size_t drain(int fd, bool answerQueries) {
  std::size_t total = 0;
  std::string tail;
  char buffer[65536];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, kRunBoundMs) != 1) return total;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The two targets end differently: a pipe whose writers are gone reads 0 bytes, while a
    // pseudo-terminal master fails with EIO once its slave is closed. Both stop the loop.
    if (got <= 0) return total;
    total += static_cast<std::size_t>(got);
    if (!answerQueries) continue;
    // Joins the new bytes to the end of earlier ones, so that a query split between two reads is
    // still found.
    tail.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t at = tail.find(kCursorQuery); at != std::string::npos;
         at = tail.find(kCursorQuery, at + 1)) {
      (void)!write(fd, kCursorAnswer.data(), kCursorAnswer.size());
    }
    tail.erase(0, tail.size() > kCursorQuery.size() ? tail.size() - (kCursorQuery.size() - 1) : 0);
  }
}

// Scans the name and number pairs of the process's io file for its count of write calls. Gives -1
// when the file cannot be read or has no such entry. The process must not have been reaped yet,
// since its /proc directory goes with it.
long writeCallsOf(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "syscw:") return value;
  }
  return -1;
}

double millis(const timeval& span) {
  return static_cast<double>(span.tv_sec) * 1e3 + static_cast<double>(span.tv_usec) / 1e3;
}

}  // namespace

// Runs while simulator_ is being initialised and already uses dir_, so dir_ must stay declared
// before simulator_. The answer file is complete before the simulator starts.
std::vector<std::string> AnsweringModem::optionsFor(const std::string& answer) {
  if (answer.empty()) return {};
  support::writeFileBytes(dir_.file("answer.bin"), answer);
  return {"--answer", dir_.file("answer.bin")};
}

AnsweringModem::AnsweringModem(const std::string& answer) : simulator_(optionsFor(answer)) {
  if (simulator_.device().empty()) throw std::runtime_error("the modem simulator named no device");
}

RunFigures runOnce(const std::string& binary, const AnsweringModem& modem, ConsoleTarget target) {
  RunFigures figures;
  support::TempDir dir;
  const std::string log = dir.file("MAILER.LOG");
  UniqueFd readEnd;
  UniqueFd childEnd;
  support::ChildSetup setup;
  if (target == ConsoleTarget::pipe) {
    // The pipe and terminal objects end with their blocks; the descriptors moved out of them live
    // on in readEnd and childEnd.
    support::Pipe pipe;
    readEnd = std::move(pipe.readEnd);
    childEnd = std::move(pipe.writeEnd);
  } else {
    support::PseudoTerminal terminal;
    terminal.setWindowSize(25, 80);
    childEnd = terminal.takeSlave();
    readEnd = terminal.takeMaster();
    setup.controllingTerminal = childEnd.get();
  }
  setup.output = childEnd.get();
  support::ExecArguments call(binary, {"COM1:", log, "LONG"}, consoleVariables(modem.device()));
  const pid_t pid = support::startChild(call, setup);
  // While the parent kept this copy open, drain would see no end of the stream after the child's
  // exit and would sit out its time limit.
  childEnd.reset();
  std::size_t shown = 0;
  // Reads alongside the run, because a child writing into a full pipe or terminal would block and
  // never finish.
  std::thread reader(
      [&] { shown = drain(readEnd.get(), target == ConsoleTarget::pseudoTerminal); });

  // Waited for without reaping, so that its write calls can still be read from /proc.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd watch{handle, POLLIN, 0};
  const bool ended = handle >= 0 && poll(&watch, 1, kRunBoundMs) == 1;
  if (handle >= 0) close(handle);
  if (!ended) kill(pid, SIGKILL);
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  figures.writeCalls = writeCallsOf(pid);
  int status = 0;
  rusage usage{};
  // Reaps the child and takes its own resource usage, so earlier runs do not add to the figures.
  wait4(pid, &status, 0, &usage);
  // shown is written by the reader thread and may be read only after this join.
  reader.join();
  figures.cpuMs = millis(usage.ru_utime) + millis(usage.ru_stime);
  figures.shown = shown;
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    figures.failure = binary + " did not end with exit code 0";
  } else if (support::readFileBytes(log).find("----------  KORVEX") == std::string::npos) {
    figures.failure = binary + " wrote no report entry";
  } else {
    figures.ok = true;
  }
  return figures;
}

double millisUntilCommand(const std::string& binary) {
  support::PseudoTerminal modemLine;
  support::PseudoTerminal screen;
  screen.setWindowSize(25, 80);
  support::TempDir dir;
  UniqueFd childEnd = screen.takeSlave();
  support::ExecArguments call(binary, {"COM1:", dir.file("MAILER.LOG")},
                              consoleVariables(modemLine.slavePath()));
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = support::startChild(call, {childEnd.get(), -1, childEnd.get(), {}});
  childEnd.reset();
  // Keeps the screen's output flowing but leaves cursor queries unanswered, which is the case
  // being timed.
  std::thread reader([&] { drain(screen.master(), false); });
  const bool sent = modemLine.readUntil("ATI2\r", Millis(5000)).ends_with("ATI2\r");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // The child has to end before the join, as the reader stops when the child's side of the screen
  // closes.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  reader.join();
  return sent ? ms : -1;
}

// The opening CR LF stands for the first line, so the loop adds one fewer: 3 gives two "x" lines,
// then a blank line and OK.
std::string replyOfLines(int lines) {
  std::string reply = "\r\n";
  for (int line = 1; line < lines; ++line) reply += "x\r\n";
  return reply + "\r\nOK\r\n";
}

// Sorts its own copy, leaving the caller's order alone. 4, 1, 3, 2 gives 2.5, and an empty list
// gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace korvex::bench
