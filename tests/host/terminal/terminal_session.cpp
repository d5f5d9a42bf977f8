#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvex::terminal_test {

namespace {

using SteadyClock = std::chrono::steady_clock;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("write to the terminal failed");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

TerminalSession::TerminalSession() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slavePath_ = ptsname(master_);
}

TerminalSession::~TerminalSession() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int fd : {master_, toChild_, report_}) {
    if (fd >= 0) close(fd);
  }
}

void TerminalSession::start(const Body& body) {
  int toChild[2];
  int report[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  child_ = fork();
  if (child_ == 0) {
    setsid();
    // A session leader that opens a terminal without O_NOCTTY makes it its controlling one.
    const int terminal = open(slavePath_.c_str(), O_RDWR | O_CLOEXEC);
    auto waitForTest = [&] {
      char step = 0;
      while (read(toChild[0], &step, 1) < 0 && errno == EINTR) {
      }
    };
    std::string text = terminal < 0 ? std::string("no terminal") : body(terminal, waitForTest);
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(toChild[0]);
  close(report[1]);
  toChild_ = toChild[1];
  report_ = report[0];
}

void TerminalSession::proceed() {
  writeAll(toChild_, "s");
}

std::string TerminalSession::readUntil(std::string_view marker, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (std::size_t at = received_.find(marker); at != std::string::npos) {
      std::string taken = received_.substr(0, at + marker.size());
      received_.erase(0, at + marker.size());
      return taken;
    }
    const auto left = std::chrono::ceil<Millis>(deadline - SteadyClock::now()).count();
    pollfd watch{master_, POLLIN, 0};
    if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) <= 0) break;
    char chunk[512];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) break;
    received_.append(chunk, static_cast<std::size_t>(got));
  }
  std::string taken;
  taken.swap(received_);
  return taken;
}

void TerminalSession::type(std::string_view bytes) {
  writeAll(master_, bytes);
}

std::string TerminalSession::finish() {
  std::string text;
  char chunk[512];
  for (;;) {
    const ssize_t got = read(report_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  waitpid(child_, nullptr, 0);
  child_ = -1;
  // What the terminal still holds for the master; EIO once no slave is open.
  for (;;) {
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, 0) <= 0) break;
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) break;
    received_.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace korvex::terminal_test
