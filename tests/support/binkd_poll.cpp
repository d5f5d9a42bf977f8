/*
 * Runs the installed binkd for one poll against a loopback port that refuses the call, so that a
 * test gets genuine log lines from it. The constructor lays out a private directory with a
 * configuration in it; poll() starts the program there, directly or through faketime, and turns
 * its wait status into an exit code. The directory and the bound socket are members, so both last
 * as long as the object and serve repeated polls. Beside this stand helpers that set and read a
 * file's modification date.
 */
#include "support/binkd_poll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/child_process.h"
#include "support/system_failure.h"

namespace korvex::support {

namespace {

std::optional<std::string> firstExecutable(std::initializer_list<const char*> paths) {
  // The order of the list is the order of preference: the first path this user may execute wins.
  for (const char* path : paths)
    if (::access(path, X_OK) == 0) return std::string(path);
  return std::nullopt;
}

// A port of 127.0.0.1 bound and never listening: a connection to it is refused, and no other
// program can take it while the descriptor is open.
UniqueFd closedPort(std::uint16_t& number) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) fail("socket for a closed port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 here, so bind() lets the kernel choose a free port, and getsockname()
  // reads the choice back into the same structure.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("binding a closed port");
  number = ntohs(address.sin_port);
  return fd;
}

void makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) fail("mkdir " + path);
}

}  // namespace

void touchFile(const std::string& path, const std::string& when) {
  ExecArguments call("/usr/bin/touch", {"-d", when, path});
  const pid_t pid = startChild(call, {});
  const auto status = waitForChild(pid, Millis(10'000));
  // No status means that the child was not collected in time. killChild() also reaps it, so no
  // zombie is left behind by the throw.
  if (!status) {
    killChild(pid);
    throw std::runtime_error("touch did not end");
  }
  if (exitCodeOf(*status) != 0) throw std::runtime_error("touch -d " + when + " " + path);
}

FileDate modificationDate(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) fail("stat " + path);
  std::tm local{};
  if (::localtime_r(&status.st_mtime, &local) == nullptr) fail("localtime_r");
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 become 2026 and 12.
  return {local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
          static_cast<unsigned>(local.tm_mday)};
}

std::optional<std::string> findBinkd() {
  return firstExecutable({"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"});
}

std::optional<std::string> findFaketime() {
  return firstExecutable({"/usr/bin/faketime", "/usr/local/bin/faketime"});
}

BinkdPoller::BinkdPoller(std::string binkd, std::string logPath)
    : binkd_(std::move(binkd)), logPath_(std::move(logPath)) {
  // The port has to be bound before the configuration is written, because the node line names its
  // number.
  std::uint16_t port = 0;
  closedPort_ = closedPort(port);
  makeDirectory(dir_.file("inbound"));
  makeDirectory(dir_.file("outbound"));
  std::ostringstream config;
  config << "domain fidonet " << dir_.file("outbound") << " 2\n"
         << "address 2:5020/999@fidonet\n"
         << "sysname \"KORVEX test\"\nsysop \"test\"\nlocation \"test\"\n"
         << "nodeinfo 300,TCP,BINKP\n"
         << "inbound " << dir_.file("inbound") << "\n"
         << "temp-inbound " << dir_.file("inbound") << "\n"
         << "log " << logPath_ << "\nloglevel 4\nconlog 0\n"
         << "pid-file " << dir_.file("binkd.pid") << "\n"
         << "node 2:5020/1@fidonet 127.0.0.1:" << port << " -\n";
  writeFileBytes(dir_.file("binkd.cfg"), config.str());
}

int BinkdPoller::poll(const std::optional<std::string>& fakeTime, Millis timeout) {
  std::vector<std::string> args;
  std::string program = binkd_;
  if (fakeTime) {
    const auto faketime = findFaketime();
    if (!faketime) throw std::runtime_error("faketime is not installed");
    program = *faketime;
    // faketime takes the time first, then the program and its arguments: {time, binkd, -p, -P,
    // 2:5020/1, binkd.cfg}.
    args = {*fakeTime, binkd_};
  }
  for (const char* arg : {"-p", "-P", "2:5020/1", "binkd.cfg"}) args.emplace_back(arg);
  ExecArguments call(program, args);
  ChildSetup setup;
  // The configuration is passed as a bare file name, so the child has to start in the directory
  // that holds it.
  setup.workingDirectory = dir_.path();
  const pid_t pid = startChild(call, setup);
  const auto status = waitForChild(pid, timeout);
  if (!status) {
    killChild(pid);
    throw std::runtime_error("binkd did not end its poll");
  }
  return exitCodeOf(*status);
}

}  // namespace korvex::support
