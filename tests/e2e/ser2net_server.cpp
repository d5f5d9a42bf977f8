/*
 * Runs a real ser2net process for a test, with one listening port for each requested entry, all
 * leading to the same device, and an extra echo port. The constructor reserves the port numbers,
 * writes the configuration into a temporary directory and calls start(), which launches the child
 * and returns once the echo port has answered. The reserving sockets stay open until stop(), so
 * restart() comes back on the same numbers with the same configuration. A positive pid_ marks a
 * child that still has to be ended and reaped.
 */
#include "ser2net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace korvex::e2e {

namespace {

constexpr Millis kStartBound{10000};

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

// A port on 127.0.0.1 that stays this process's until ser2net listens on it: bound with
// SO_REUSEADDR and never listening, so that ser2net (which binds with SO_REUSEADDR too) can take
// it and nobody else can.
int reservePort(std::uint16_t& number) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // The port stays zero, so bind() lets the kernel choose a free one and getsockname() then reads
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("reserving a port: ") + std::strerror(errno));
  }
  number = ntohs(address.sin_port);
  return fd;
}

// A YAML double-quoted scalar whose text ser2net sends with a CR LF after it.
std::string bannerScalar(const std::string& text) {
  // Quotes and backslashes are escaped, and the closing \r\n is written as escapes for the YAML
  // parser to decode: a"b becomes "a\"b\r\n".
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
  for (std::string candidate :
       {"/usr/sbin/ser2net", "/usr/local/sbin/ser2net", "/usr/bin/ser2net"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Ser2net::Ser2net(const std::string& device, const std::vector<Ser2netPort>& ports) : ports_(ports) {
  // Each port of the test, then an echo port that only tells that ser2net answers.
  numbers_.resize(ports.size() + 1);
  // All reservations are held at once, so no two entries can get the same number.
  for (std::uint16_t& number : numbers_) reservations_.push_back(reservePort(number));

  std::ostringstream config;
  config << "%YAML 1.1\n---\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    config << "connection: &port" << i << "\n"
           << "  accepter: " << accepterOf(ports[i].kind) << ",127.0.0.1," << numbers_[i] << "\n"
           << "  connector: serialdev," << device << ",local\n";
    if (!ports[i].banner.empty()) {
      config << "  options:\n    banner: " << bannerScalar(ports[i].banner) << "\n";
    }
  }
  config << "connection: &probe\n  accepter: tcp,127.0.0.1," << numbers_.back()
         << "\n  connector: echo\n";
  writeFileBytes(dir_.file("ser2net.yaml"), config.str());

  start();
}

void Ser2net::start() {
  const std::string binary = ser2netBinary();
  const std::string pidFile = dir_.file("ser2net.pid");
  std::vector<std::string> args = {binary, "-d", "-c", dir_.file("ser2net.yaml"), "-P", pidFile};
  // These pointers lead into the strings of args, which must stay unchanged until execv().
  // Building them before the fork leaves the child little but system calls to make.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Appending keeps the output from before a restart in the log.
  const int logFd =
      ::open(dir_.file("ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = fork();
  if (pid_ == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    // The copies made by dup2() lack the close-on-exec flag, so they survive execv() while logFd
    // itself does not.
    dup2(nothing, STDIN_FILENO);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    execv(binary.c_str(), argv.data());
    // Reached only when execv() fails; _exit() leaves without running the test process's exit
    // handlers or flushing its buffers a second time.
    _exit(127);
  }
  ::close(logFd);
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));

  // ser2net writes its pid file once every accepter listens; then one connection shows it.
  try {
    if (!waitForFileContaining(pidFile, "\n", kStartBound)) {
      throw std::runtime_error("ser2net did not come up");
    }
    ModemConnection probe("tcp:127.0.0.1:" + std::to_string(numbers_.back()));
    probe.send("?");
    if (probe.readCount(1) != "?") throw std::runtime_error("ser2net does not answer");
  } catch (const std::exception& failure) {
    // The constructor calls start(), and no destructor runs after a constructor throws, so the
    // child and the sockets must be released here.
    stop();
    throw std::runtime_error(failure.what() + std::string(": ") + log());
  }
}

Ser2net::~Ser2net() {
  stop();
}

// Asks with SIGTERM first and kills if the child outlasts the timeout. Resetting pid_ makes a
// second call do nothing, as when the destructor follows an explicit stop().
void Ser2net::end() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!waitForChild(pid_, generousTimeout)) {
      kill(pid_, SIGKILL);
      waitForChild(pid_, generousTimeout);
    }
    pid_ = -1;
  }
}

void Ser2net::stop() {
  end();
  for (int fd : reservations_) ::close(fd);
  reservations_.clear();
}

void Ser2net::restart() {
  end();
  // The old pid file would satisfy the wait in start() before the new process listens.
  std::remove(dir_.file("ser2net.pid").c_str());
  start();
}

std::string Ser2net::address(std::size_t index) const {
  const char* scheme = ports_[index].kind == Accepter::raw      ? "tcp:"
                       : ports_[index].kind == Accepter::telnet ? "telnet:"
                                                                : "rfc2217:";
  return scheme + std::string("127.0.0.1:") + std::to_string(numbers_[index]);
}

// Gives the tcp scheme whatever the port's kind, for a client that handles the bytes itself.
std::string Ser2net::rawAddress(std::size_t index) const {
  return "tcp:127.0.0.1:" + std::to_string(numbers_[index]);
}

std::string Ser2net::log() const {
  return readFileBytes(dir_.file("ser2net.log"));
}

}  // namespace korvex::e2e
