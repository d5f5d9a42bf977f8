/*
 * Runs a real ser2net on a serial device, with a configuration written to its own folder. The
 * constructor reserves a loopback port for each connection and one more for an echo, writes the
 * configuration and starts the program. start() returns only once the pid file is written and the
 * echo answers. restart() keeps the port numbers and the configuration, while stop() also gives
 * the ports up.
 */
#include "support/ser2net_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "host/unique_fd.h"
#include "support/file_wait.h"
#include "support/loopback_tcp.h"
#include "support/system_failure.h"

namespace korvex::support {

namespace {

// Applies to the wait for the pid file and to the wait for the echo separately.
constexpr Millis kStartBound{10000};
constexpr Millis kStopBound{20000};

// Whether the echo port at `number` gives back a byte sent to it.
bool echoes(std::uint16_t number) {
  // A refused connection throws instead of giving false; start() catches both.
  UniqueFd probe = connectTcp("tcp:127.0.0.1:" + std::to_string(number));
  // MSG_NOSIGNAL turns a closed connection into an error here, where SIGPIPE would end the test
  // program.
  if (::send(probe.get(), "?", 1, MSG_NOSIGNAL) != 1) return false;
  pollfd entry{probe.get(), POLLIN, 0};
  char echo = 0;
  return ::poll(&entry, 1, static_cast<int>(kStartBound.count())) == 1 &&
         ::read(probe.get(), &echo, 1) == 1 && echo == '?';
}

std::string accepterOf(Accepter kind) {
  switch (kind) {
    case Accepter::raw:
      return "tcp";
    case Accepter::telnet:
      return "telnet,tcp";
    case Accepter::rfc2217:
      return "telnet(rfc2217),tcp";
  }
  return {};
}

// A YAML double-quoted scalar whose text ser2net sends with a CR LF after it.
std::string bannerScalar(const std::string& text) {
  // The CR LF is added as YAML escapes, and quotes and backslashes in the text are escaped too, so
  // `a"b` becomes `"a\"b\r\n"`.
  std::string scalar = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') scalar += '\\';
    scalar += c;
  }
  return scalar + "\\r\\n\"";
}

}  // namespace

std::string nameOf(Accepter kind) {
  switch (kind) {
    case Accepter::raw:
      return "Raw";
    case Accepter::telnet:
      return "Telnet";
    case Accepter::rfc2217:
      return "Rfc2217";
  }
  return {};
}

std::string ser2netBinary() {
  // The first candidate that can be executed wins; an empty string means that none can.
  for (std::string candidate :
       {"/usr/sbin/ser2net", "/usr/local/sbin/ser2net", "/usr/bin/ser2net"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Ser2net::Ser2net(const std::string& device, const std::vector<Ser2netPort>& ports) : ports_(ports) {
  // Each port of the test, then an echo port that only tells that ser2net answers.
  numbers_.resize(ports.size() + 1);
  // The reservations stay open while ser2net runs, so the numbers are still ours between the end
  // and the new start of a restart().
  for (std::uint16_t& number : numbers_) reservations_.push_back(reserveLoopbackPort(number));

  std::ostringstream config;
  config << "%YAML 1.1\n---\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // The index makes each anchor unique: port0, port1 and so on.
    config << "connection: &port" << i << "\n"
           << "  accepter: " << accepterOf(ports[i].kind) << ",127.0.0.1," << numbers_[i] << "\n"
           << "  connector: serialdev," << device << ",local\n";
    if (!ports[i].banner.empty()) {
      config << "  options:\n    banner: " << bannerScalar(ports[i].banner) << "\n";
    }
  }
  // The last number is the extra one; it has no entry in `ports_`.
  config << "connection: &probe\n  accepter: tcp,127.0.0.1," << numbers_.back()
         << "\n  connector: echo\n";
  writeFileBytes(dir_.file("ser2net.yaml"), config.str());

  start();
}

void Ser2net::start() {
  const std::string pidFile = dir_.file("ser2net.pid");
  // With -d ser2net does not detach, so the child is the server itself and its messages go to the
  // log.
  ExecArguments call(ser2netBinary(), {"-d", "-c", dir_.file("ser2net.yaml"), "-P", pidFile});
  // Appending keeps the messages from before a restart().
  UniqueFd logFile(
      ::open(dir_.file("ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!logFile) fail("opening ser2net's log");
  process_.emplace(call, ChildSetup{.output = logFile.get(), .errors = logFile.get()});

  // ser2net writes its pid file once every accepter listens; then one connection shows it.
  try {
    if (!waitForFileContaining(pidFile, "\n", kStartBound)) {
      throw std::runtime_error("ser2net did not come up");
    }
    if (!echoes(numbers_.back())) throw std::runtime_error("ser2net does not answer");
  } catch (const std::exception& failure) {
    // When the constructor throws, the destructor does not run, so the child is ended here. The
    // log is read after that, with the last messages in it.
    stop();
    throw std::runtime_error(failure.what() + std::string(": ") + log());
  }
}

Ser2net::~Ser2net() {
  stop();
}

void Ser2net::end() {
  if (process_) {
    process_->stop(SIGTERM, kStopBound);
    process_.reset();
  }
}

void Ser2net::stop() {
  // ser2net ends before its ports are given up. restart() calls end() alone, which leaves them
  // reserved.
  end();
  reservations_.clear();
}

void Ser2net::restart() {
  end();
  // An old pid file would satisfy the wait in start() at once, before the new process listens.
  std::remove(dir_.file("ser2net.pid").c_str());
  start();
}

std::string Ser2net::address(std::size_t index) const {
  // `index` counts the constructor's ports from 0 and is not checked.
  const char* scheme = ports_[index].kind == Accepter::raw      ? "tcp:"
                       : ports_[index].kind == Accepter::telnet ? "telnet:"
                                                                : "rfc2217:";
  return scheme + std::string("127.0.0.1:") + std::to_string(numbers_[index]);
}

std::string Ser2net::rawAddress(std::size_t index) const {
  // The same port without a protocol in the scheme, so a Telnet port's negotiation bytes reach the
  // test as data.
  return "tcp:127.0.0.1:" + std::to_string(numbers_[index]);
}

std::string Ser2net::log() const {
  return readFileBytes(dir_.file("ser2net.log"));
}

}  // namespace korvex::support
