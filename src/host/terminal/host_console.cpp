#include "host/terminal/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace korvex {

namespace {

constexpr int kAnswerWaitMs = 500;

std::optional<TerminalStart> parseCursorReport(const std::string& answer) {
  std::size_t at = answer.rfind("\x1b[");
  if (at == std::string::npos) return std::nullopt;
  int row = 0;
  int column = 0;
  char end = 0;
  if (std::sscanf(answer.c_str() + at, "\x1b[%d;%d%c", &row, &column, &end) != 3 || end != 'R') {
    return std::nullopt;
  }
  if (row < 1 || column < 1) return std::nullopt;
  return TerminalStart{row, column, 0};
}

}  // namespace

void DescriptorSink::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      struct pollfd out {
        fd_, POLLOUT, 0
      };
      if (poll(&out, 1, 1000) > 0) continue;
    }
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::optional<TerminalStart> queryTerminal(int fd) {
  if (!isatty(fd) || tcgetpgrp(fd) != getpgrp()) return std::nullopt;
  const char* name = ttyname(fd);
  if (name == nullptr) return std::nullopt;
  int tty = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (tty < 0) return std::nullopt;
  struct termios saved {};
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    return std::nullopt;
  }
  struct termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(tty, TCSANOW, &quiet);
  DescriptorSink(tty).send("\x1b[6n");

  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (answer.find('R') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd in {
      tty, POLLIN, 0
    };
    if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[64];
    ssize_t got = read(tty, bytes, sizeof bytes);
    if (got <= 0) break;
    answer.append(bytes, static_cast<std::size_t>(got));
  }
  tcsetattr(tty, TCSANOW, &saved);
  std::optional<TerminalStart> start = parseCursorReport(answer);
  struct winsize size {};
  if (start && ioctl(tty, TIOCGWINSZ, &size) == 0) start->rows = size.ws_row;
  close(tty);
  return start;
}

HostConsole::HostConsole(int fd) : sink_(fd) {
  if (isatty(fd)) {
    TerminalStart start = queryTerminal(fd).value_or(TerminalStart{});
    renderer_ = std::make_unique<AnsiRenderer>(sink_, start);
    console_ = std::make_unique<ScreenConsole>(*renderer_, AnsiRenderer::modelRow(start),
                                               AnsiRenderer::modelColumn(start));
  } else {
    renderer_ = std::make_unique<PlainRenderer>(sink_);
    console_ = std::make_unique<ScreenConsole>(*renderer_);
  }
}

HostConsole::~HostConsole() {
  finish();
}

}  // namespace korvex
