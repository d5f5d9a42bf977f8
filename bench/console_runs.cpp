#include "console_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "pseudo_terminal.h"

extern char** environ;

namespace korvex::bench {

namespace {

constexpr int kDeviceLineTimeoutMs = 10000;
constexpr int kRunBoundMs = 60000;
const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorAnswer = "\x1b[1;1R";

std::string makeTempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "korvex-console-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<char*> environmentWith(std::vector<std::string>& extra) {
  std::vector<char*> environment;
  for (std::string& variable : extra) environment.push_back(variable.data());
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name(*entry, std::strcspn(*entry, "="));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [name](const std::string& v) {
      return v.starts_with(name) && v.size() > name.size() && v[name.size()] == '=';
    });
    if (!replaced) environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  return environment;
}

// Starts the program; `terminal` >= 0 becomes its controlling terminal as well.
pid_t spawn(std::vector<std::string> argv, int output, int terminal,
            std::vector<std::string> extra) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<char*> environment = environmentWith(extra);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (terminal >= 0) {
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
  }
  const int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, STDIN_FILENO);
  dup2(output >= 0 ? output : nothing, STDOUT_FILENO);
  dup2(nothing, STDERR_FILENO);
  execve(args[0], args.data(), environment.data());
  _exit(127);
}

// Reads everything the run writes until its end of the stream closes, answering each cursor
// position query on a terminal.
std::size_t drain(int fd, bool answerQueries) {
  std::size_t total = 0;
  std::string tail;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return total;
    total += static_cast<std::size_t>(got);
    if (!answerQueries) continue;
    tail.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t at = tail.find(kCursorQuery); at != std::string::npos;
         at = tail.find(kCursorQuery, at + 1)) {
      (void)!write(fd, kCursorAnswer.data(), kCursorAnswer.size());
    }
    tail.erase(0, tail.size() > kCursorQuery.size() ? tail.size() - (kCursorQuery.size() - 1) : 0);
  }
}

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

AnsweringModem::AnsweringModem(const std::string& answer) : dir_(makeTempDir()) {
  std::vector<std::string> argv{KORVEX_MODEM_BINARY};
  if (!answer.empty()) {
    const std::string path = dir_ + "/answer.bin";
    std::ofstream(path, std::ios::binary) << answer;
    argv.insert(argv.end(), {"--answer", path});
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_ = spawn(argv, ends[1], -1, {});
  close(ends[1]);
  output_ = ends[0];
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd watch{output_, POLLIN, 0};
    char chunk[256];
    ssize_t got = 0;
    if (poll(&watch, 1, kDeviceLineTimeoutMs) != 1 ||
        (got = read(output_, chunk, sizeof chunk)) <= 0) {
      throw std::runtime_error("the modem simulator named no device");
    }
    line.append(chunk, static_cast<std::size_t>(got));
  }
  device_ = line.substr(0, line.find('\n'));
}

AnsweringModem::~AnsweringModem() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  close(output_);
  std::filesystem::remove_all(dir_);
}

RunFigures runOnce(const std::string& binary, const AnsweringModem& modem, ConsoleTarget target) {
  RunFigures figures;
  const std::string dir = makeTempDir();
  const std::string log = dir + "/MAILER.LOG";
  int readEnd = -1;
  int childEnd = -1;
  if (target == ConsoleTarget::pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    readEnd = ends[0];
    childEnd = ends[1];
  } else {
    readEnd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readEnd < 0 || grantpt(readEnd) != 0 || unlockpt(readEnd) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    winsize size{25, 80, 0, 0};
    ioctl(readEnd, TIOCSWINSZ, &size);
    childEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  const pid_t pid = spawn({binary, "COM1:", log, "LONG"}, childEnd,
                          target == ConsoleTarget::pseudoTerminal ? childEnd : -1,
                          {"KORVEX_COM1=" + modem.device(), "TERM=xterm", "LANG=C.UTF-8",
                           "LC_ALL=", "LC_CTYPE=", "NO_COLOR="});
  close(childEnd);
  std::size_t shown = 0;
  std::thread reader([&] { shown = drain(readEnd, target == ConsoleTarget::pseudoTerminal); });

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
  wait4(pid, &status, 0, &usage);
  reader.join();
  close(readEnd);
  figures.cpuMs = millis(usage.ru_utime) + millis(usage.ru_stime);
  figures.shown = shown;
  const std::string written = fileBytes(log);
  std::filesystem::remove_all(dir);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    figures.failure = binary + " did not end with exit code 0";
  } else if (written.find("----------  KORVEX") == std::string::npos) {
    figures.failure = binary + " wrote no report entry";
  } else {
    figures.ok = true;
  }
  return figures;
}

double millisUntilCommand(const std::string& binary) {
  PseudoTerminal modemLine;
  const std::string dir = makeTempDir();
  const int screen = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (screen < 0 || grantpt(screen) != 0 || unlockpt(screen) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  winsize size{25, 80, 0, 0};
  ioctl(screen, TIOCSWINSZ, &size);
  const int childEnd = open(ptsname(screen), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = spawn({binary, "COM1:", dir + "/MAILER.LOG"}, childEnd, childEnd,
                          {"KORVEX_COM1=" + modemLine.slavePath(), "TERM=xterm", "LANG=C.UTF-8",
                           "LC_ALL=", "LC_CTYPE=", "NO_COLOR="});
  close(childEnd);
  std::thread reader([&] { drain(screen, false); });
  const bool sent = modemLine.readUntil("ATI2\r", std::chrono::milliseconds(5000));
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  reader.join();
  close(screen);
  std::filesystem::remove_all(dir);
  return sent ? ms : -1;
}

std::string replyOfLines(int lines) {
  std::string reply = "\r\n";
  for (int line = 1; line < lines; ++line) reply += "x\r\n";
  return reply + "\r\nOK\r\n";
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace korvex::bench
