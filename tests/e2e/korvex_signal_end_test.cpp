// SIGTERM at each step of a run ends it with exit code 255 and "korvex: ended by SIGTERM" on
// standard error, wherever it comes: while the reply is awaited, while the no-driver path's
// output meets a standard output that takes nothing, while the port's lock file (a FIFO
// planted by someone) is looked at, and in the middle of a slow write of the log's entry, which
// stays whole in the log. The line's settings are as they were found.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/e2e_harness.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_spawn.h"
#include "support/pipes.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

std::string procFile(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

// The state letter of /proc/PID/stat ('S' sleeping, 't' stopped by its tracer, 'Z' ended).
char stateOf(pid_t pid) {
  const std::string stat = procFile(pid, "stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 'Z' : stat[close + 2];
}

bool sleepsIn(pid_t pid, std::string_view kernelFunction) {
  return stateOf(pid) == 'S' && procFile(pid, "wchan").find(kernelFunction) != std::string::npos;
}

bool holdsOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// Looks at the process every few milliseconds until `ready` holds: true then, false once the
// process has ended or the bound has passed.
bool waitForState(pid_t pid, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + generousTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (stateOf(pid) == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The child of `parent` that runs `binary` (strace starts and ends children of its own first).
pid_t childRunning(pid_t parent, const std::string& binary) {
  pid_t found = -1;
  waitForState(parent, [&] {
    std::istringstream children(procFile(parent, "task/" + std::to_string(parent) + "/children"));
    pid_t child = 0;
    while (children >> child) {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error) ==
          binary) {
        found = child;
        return true;
      }
    }
    return false;
  });
  return found;
}

struct SignalledEnd {
  bool signalled = false;  // the step was reached and the signal sent
  int exitCode = -1;
  std::string errorOutput;
};

// Ends the started process's run by SIGTERM once it is at the step that `atStep` recognises
// (in `target`, the process that korvex runs as); nothing when it ended before that.
SignalledEnd signalAtStep(pid_t started, pid_t target, UniqueFd& errors,
                          const std::function<bool()>& atStep) {
  const bool reached = waitForState(target, atStep);
  if (reached) ::kill(target, SIGTERM);
  std::optional<int> status = waitForChild(started, generousTimeout);
  if (!status) {
    ::kill(started, SIGKILL);
    status = waitForChild(started, generousTimeout);
  }
  SignalledEnd end;
  end.signalled = reached;
  end.exitCode = status ? exitCodeOf(*status) : -1;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(errors.get(), buffer, sizeof buffer)) > 0) {
    end.errorOutput.append(buffer, static_cast<std::size_t>(got));
  }
  return end;
}

class KorvexSignalEndTest : public ::testing::Test {
 protected:
  TempDir dir;
  UniqueFd nothing{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
};

TEST_F(KorvexSignalEndTest, WhileTheReplyIsAwaited) {
  ModemSimulator modem(modemBinary, {"--silent"});
  LineSettingsWatch line(modem.device());
  support::Pipe errors;
  support::ExecArguments call(korvexBinary, {"COM1:", "x.log"},
                              withConsoleDefaults({{"KORVEX_COM1", modem.device()}}));
  const pid_t pid =
      support::startChild(call, {nothing.get(), errors.writeEnd.get(), -1, dir.path()});
  errors.writeEnd.reset();
  SignalledEnd end = signalAtStep(pid, pid, errors.readEnd, [&] {
    return modem.recorded().find("ATI2\r") != std::string::npos;
  });
  ASSERT_TRUE(end.signalled);
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(end.errorOutput, "korvex: ended by SIGTERM\n");
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  EXPECT_EQ(readFileBytes(dir.file("x.log")), "");
}

TEST_F(KorvexSignalEndTest, WhileTheNoDriverPathMeetsAStandardOutputThatTakesNothing) {
  const std::string fifo = dir.file("screen.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer);
  // Full before the run starts: its first byte already waits.
  const std::string filler(4096, 'x');
  while (::write(writer.get(), filler.data(), filler.size()) > 0) {
  }
  ::fcntl(writer.get(), F_SETFL, 0);
  support::Pipe errors;
  support::ExecArguments call(korvexBinary, {"COM1:", "x.log"},
                              withConsoleDefaults({{"KORVEX_COM1", dir.file("no-such-device")}}));
  const pid_t pid =
      support::startChild(call, {writer.get(), errors.writeEnd.get(), -1, dir.path()});
  writer.reset();
  errors.writeEnd.reset();
  SignalledEnd end = signalAtStep(pid, pid, errors.readEnd, [&] { return sleepsIn(pid, "poll"); });
  ASSERT_TRUE(end.signalled);
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(end.errorOutput, "korvex: COM1 is " + dir.file("no-such-device") +
                                 ": No such file or directory\nkorvex: ended by SIGTERM\n");
}

TEST_F(KorvexSignalEndTest, WhileThePortsLockFileIsAFifo) {
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare(1)";
  if (runProgram("/usr/bin/unshare", {"-m", "true"}).exitCode != 0) {
    GTEST_SKIP() << "no mount namespace for the test's own lock directory";
  }
  ModemSimulator modem(modemBinary);
  LineSettingsWatch line(modem.device());
  std::string lockName = modem.device().substr(std::string_view("/dev/").size());
  std::replace(lockName.begin(), lockName.end(), '/', '_');
  // The lock directory of the test's own: a fresh file system over it, in a mount namespace.
  const std::string script =
      "mount -t tmpfs tmpfs \"$(readlink -f /var/lock)\" || exit 200\n"
      "mkfifo \"/var/lock/LCK..$1\" || exit 201\n"
      "exec \"$2\" COM1: x.log\n";
  support::Pipe errors;
  support::ExecArguments call("/usr/bin/unshare",
                              {"-m", "sh", "-c", script, "sh", lockName, korvexBinary},
                              withConsoleDefaults({{"KORVEX_COM1", modem.device()}}));
  const pid_t pid =
      support::startChild(call, {nothing.get(), errors.writeEnd.get(), -1, dir.path()});
  errors.writeEnd.reset();
  SignalledEnd end = signalAtStep(pid, pid, errors.readEnd, [&] {
    return sleepsIn(pid, "wait_for_partner") || sleepsIn(pid, "fifo_open");
  });
  if (!end.signalled) {
    // A run that never waits at such a lock has nothing to be signalled in: it is busy.
    if (end.exitCode == 200) GTEST_SKIP() << "no tmpfs can be mounted over /var/lock";
    EXPECT_EQ(end.exitCode, 0) << end.errorOutput;
    EXPECT_NE(end.errorOutput.find("is not a regular file"), std::string::npos) << end.errorOutput;
    EXPECT_EQ(describe(line.now()), describe(line.before()));
    return;
  }
  EXPECT_EQ(end.exitCode, 255) << end.errorOutput;
  EXPECT_TRUE(end.errorOutput.ends_with("korvex: ended by SIGTERM\n")) << end.errorOutput;
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  EXPECT_EQ(readFileBytes(dir.file("x.log")), "");
}

TEST_F(KorvexSignalEndTest, InTheMiddleOfASlowWriteOfTheLogKeepsTheEntryWhole) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime probes memory with writes of its own, each held by the "
                  "injected delay, and LeakSanitizer does not run under ptrace";
#endif
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace(1)";
  if (runProgram("/usr/bin/strace", {"-o", "/dev/null", "true"}).exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ModemSimulator modem(modemBinary);
  LineSettingsWatch line(modem.device());
  support::Pipe errors;
  const std::string log = dir.file("x.log");
  // Every write(2) of the run waits two seconds before it is made.
  support::ExecArguments call(
      "/usr/bin/strace",
      {"-o", "/dev/null", "-e", "inject=write:delay_enter=2000000", korvexBinary, "COM1:", log},
      withConsoleDefaults({{"KORVEX_COM1", modem.device()}}));
  const pid_t pid =
      support::startChild(call, {nothing.get(), errors.writeEnd.get(), -1, dir.path()});
  errors.writeEnd.reset();
  const pid_t korvex = childRunning(pid, korvexBinary);
  ASSERT_GT(korvex, 0);
  // The log is open and the run is held at a write: the entry's.
  SignalledEnd end = signalAtStep(pid, korvex, errors.readEnd,
                                  [&] { return holdsOpen(korvex, log) && stateOf(korvex) == 't'; });
  ASSERT_TRUE(end.signalled);
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_TRUE(end.errorOutput.ends_with("korvex: ended by SIGTERM\n")) << end.errorOutput;
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  EXPECT_EQ(maskStamps(readFileBytes(log)), reportEntry({simulatorReportLines().back()}));
}

}  // namespace
}  // namespace korvex::e2e
