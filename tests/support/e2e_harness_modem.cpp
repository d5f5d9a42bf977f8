// The harness's side of the modem simulator: starting and stopping it, and a client of its line.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "support/e2e_harness.h"
#include "support/loopback_tcp.h"
#include "support/pipes.h"
#include "support/system_failure.h"

namespace korvex::e2e {
namespace {

using support::connectTcp;
using support::fail;
using support::pollTimeoutUntil;
using support::SteadyClock;

// Every byte value passes unchanged both ways; applied without a flush, so that bytes already
// waiting in the line stay.
void makeRaw(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) < 0) fail("tcgetattr");
  ::cfmakeraw(&settings);
  // CLOCAL makes the line ignore modem control signals, and CREAD enables its receiver.
  settings.c_cflag |= CLOCAL | CREAD;
  // With both values 0 a read returns at once with whatever is there, so waiting is left to
  // poll().
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &settings) < 0) fail("tcsetattr");
}

}  // namespace

ModemSimulator::ModemSimulator(const std::string& binary, std::vector<std::string> options)
    : recordPath_(dir_.file("received.bin")) {
  options.insert(options.begin(), {"--record", recordPath_});
  support::ExecArguments call(binary, options);
  // Its standard error stays the test's, so that its complaints show in the test's output. Its
  // standard output stays open while it runs, so that nothing it prints ends it by SIGPIPE.
  support::Pipe output;
  pid_ = support::startChild(call, {.output = output.writeEnd.get()});
  // The parent's copy of the write end has to go, or the pipe would not report its end when the
  // simulator dies before printing a line.
  output.writeEnd.reset();
  stdout_ = std::move(output.readEnd);

  auto line = support::readLine(stdout_.get(), generousTimeout);
  if (!line) {
    // The destructor does not run for a constructor that throws, so the child is ended and reaped
    // here. stop() also fills exitCode_ for the message.
    stop();
    throw std::runtime_error(binary + " named no device (exit code " +
                             std::to_string(exitCode_.value_or(-1)) + ")");
  }
  device_ = *line;
}

ModemSimulator::~ModemSimulator() {
  stop();
}

int ModemSimulator::tcpPort() const {
  return overTcp() ? std::stoi(device_.substr(device_.rfind(':') + 1)) : -1;
}

bool ModemSimulator::waitForRecorded(std::string_view bytes, Millis timeout) const {
  return waitForFile(
      recordPath_,
      [bytes](const std::string& content) { return content.find(bytes) != std::string::npos; },
      timeout);
}

int ModemSimulator::stop() {
  // A known exit code means that the pid is already reaped and must not be signalled again.
  // Otherwise either waitForExit() or the kill below sets exitCode_, so the final dereference has
  // a value.
  if (exitCode_) return *exitCode_;
  ::kill(pid_, SIGTERM);
  if (!waitForExit()) {
    ADD_FAILURE() << "the modem simulator did not end on SIGTERM";
    exitCode_ = exitCodeOf(support::killChild(pid_).waitStatus);
  }
  return *exitCode_;
}

std::optional<int> ModemSimulator::waitForExit(Millis timeout) {
  // A time-out leaves exitCode_ empty, so a later call can wait again.
  if (!exitCode_) {
    if (auto status = waitForChild(pid_, timeout)) exitCode_ = exitCodeOf(*status);
  }
  return exitCode_;
}

ModemConnection::ModemConnection(const std::string& device) {
  if (device.starts_with("tcp:")) {
    fd_ = connectTcp(device);
    return;
  }
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
  // makes a full line report EAGAIN, so that send() can hold to its deadline.
  fd_.reset(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) fail("open " + device);
  makeRaw(fd_.get());
}

void ModemConnection::send(std::string_view bytes) {
  // One deadline covers the whole text, however many pieces it is sent in.
  const auto deadline = SteadyClock::now() + generousTimeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a SIGPIPE that would
    // end the test. A pseudo-terminal is no socket and fails with ENOTSOCK, so it gets a plain
    // write().
    ssize_t written = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == ENOTSOCK) written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) fail("send to the modem");
    pollfd entry{fd_.get(), POLLOUT, 0};
    if (::poll(&entry, 1, pollTimeoutUntil(deadline)) == 0)
      throw std::runtime_error("the modem takes nothing");
  }
}

bool ModemConnection::fill(Millis timeout) {
  if (hungUp_) return false;
  pollfd entry{fd_.get(), POLLIN, 0};
  // An interrupted poll() gives false as well, which is why the reading methods check hungUp_ and
  // the clock before they give up.
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char chunk[4096];
  ssize_t count = ::read(fd_.get(), chunk, sizeof chunk);
  if (count > 0) {
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
  }
  // Nothing was added to the buffer, but the line is still up: true tells the caller to look
  // again.
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  // An end of file and any other read error count as a hang-up; ECONNRESET alone is also recorded
  // as a reset.
  wasReset_ = count < 0 && errno == ECONNRESET;
  hungUp_ = true;
  return false;
}

std::string ModemConnection::readUntil(std::string_view marker, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  std::size_t found;
  // The buffer is searched before the line is read, so bytes left by an earlier call count. With
  // "OK\r\nCON" and the marker "\r\n", "OK\r\n" is returned and "CON" stays.
  while ((found = buffer_.find(marker)) == std::string::npos) {
    if (!fill(Millis(pollTimeoutUntil(deadline))) && (hungUp_ || SteadyClock::now() >= deadline)) {
      return std::exchange(buffer_, {});
    }
  }
  std::string taken = buffer_.substr(0, found + marker.size());
  buffer_.erase(0, taken.size());
  return taken;
}

std::string ModemConnection::readCount(std::size_t count, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (buffer_.size() < count) {
    if (!fill(Millis(pollTimeoutUntil(deadline))) && (hungUp_ || SteadyClock::now() >= deadline))
      break;
  }
  // After a hang-up or time-out the buffer may hold fewer than `count` bytes, and min() then takes
  // what there is.
  std::string taken = buffer_.substr(0, std::min(count, buffer_.size()));
  buffer_.erase(0, taken.size());
  return taken;
}

std::string ModemConnection::readToHangUp(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!hungUp_ && SteadyClock::now() < deadline) fill(Millis(pollTimeoutUntil(deadline)));
  return std::exchange(buffer_, {});
}

std::string ModemConnection::readWaiting() {
  // A zero time-out makes fill() take just what is already there; the loop ends when poll() finds
  // nothing more or the line has hung up.
  while (fill(Millis(0))) {
  }
  return std::exchange(buffer_, {});
}

}  // namespace korvex::e2e
