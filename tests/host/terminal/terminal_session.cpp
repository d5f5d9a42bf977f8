#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvex::terminal_test {

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// The pair holds a descriptor of the slave (without making it the test's terminal), so that the
// line stays as it is until the child's open makes it the child's controlling terminal.
TerminalSession::TerminalSession() = default;

TerminalSession::~TerminalSession() {
  if (child_) child_->stop(SIGKILL, generous);
}

void TerminalSession::start(const Body& body) {
  child_.emplace([this, &body] {
    toChild_.closeWrite();
    report_.closeRead();
    setsid();
    // A session leader that opens a terminal without O_NOCTTY makes it its controlling one.
    const int terminal = open(pty_.slavePath().c_str(), O_RDWR | O_CLOEXEC);
    auto waitForTest = [this] {
      char step = 0;
      while (read(toChild_.readEnd.get(), &step, 1) < 0 && errno == EINTR) {
      }
    };
    std::string text = terminal < 0 ? std::string("no terminal") : body(terminal, waitForTest);
    (void)!write(report_.writeEnd.get(), text.data(), text.size());
    return 0;
  });
  toChild_.closeRead();
  report_.closeWrite();
}

void TerminalSession::proceed() {
  ssize_t put = 0;
  while ((put = write(toChild_.writeEnd.get(), "s", 1)) < 0 && errno == EINTR) {
  }
  if (put != 1) throw std::runtime_error("the child takes no step");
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
    pollfd watch{pty_.master(), POLLIN, 0};
    if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) <= 0) break;
    char chunk[512];
    const ssize_t got = read(pty_.master(), chunk, sizeof chunk);
    if (got <= 0) break;
    received_.append(chunk, static_cast<std::size_t>(got));
  }
  std::string taken;
  taken.swap(received_);
  return taken;
}

void TerminalSession::type(std::string_view bytes) {
  if (!pty_.writeAll(bytes, generous)) throw std::runtime_error("write to the terminal failed");
}

std::string TerminalSession::finish() {
  std::string text;
  char chunk[512];
  for (;;) {
    const ssize_t got = read(report_.readEnd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  child_->wait();
  child_.reset();
  // What the terminal still holds for the master.
  for (;;) {
    pollfd watch{pty_.master(), POLLIN, 0};
    if (poll(&watch, 1, 0) <= 0) break;
    const ssize_t got = read(pty_.master(), chunk, sizeof chunk);
    if (got <= 0) break;
    received_.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace korvex::terminal_test
