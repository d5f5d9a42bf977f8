// What a whole run of the program costs the machine while it waits for a modem that never
// answers: the settle wait and the full reply time-out, about 21 seconds. The run's user and
// system CPU time come from wait4(), beside its wall time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/log_writer.h"

extern char** environ;

namespace korvex::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kDeviceLineTimeoutMs = 10000;
// Far beyond the run's own 21 seconds: only a hanging run reaches it.
constexpr int kRunBoundMs = 60000;

// Starts `argv` with standard input from /dev/null, standard output into `output` (or
// /dev/null), standard error to /dev/null, and the variables of `extra` ("NAME=value") set.
// Returns -1 when no process could be made.
pid_t spawn(const std::vector<std::string>& argv, int output,
            const std::vector<std::string>& extra = {}) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& variable : extra) {
    environment.push_back(const_cast<char*>(variable.c_str()));
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name(*entry, std::strcspn(*entry, "="));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [name](const std::string& v) {
      return v.starts_with(name) && v.size() > name.size() && v[name.size()] == '=';
    });
    if (!replaced) environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, STDIN_FILENO);
  dup2(output >= 0 ? output : nothing, STDOUT_FILENO);
  dup2(nothing, STDERR_FILENO);
  execve(args[0], args.data(), environment.data());
  _exit(127);
}

// The simulator's first line, the device it listens on; empty when none came.
std::string deviceLine(int output) {
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd watch{output, POLLIN, 0};
    char chunk[256];
    ssize_t got = 0;
    if (poll(&watch, 1, kDeviceLineTimeoutMs) != 1 ||
        (got = read(output, chunk, sizeof chunk)) <= 0) {
      return {};
    }
    line.append(chunk, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

struct RunCost {
  int waitStatus = 0;
  rusage usage{};
};

// Waits for the child within the bound; kills it when it runs longer.
std::optional<RunCost> waitForRun(pid_t pid) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (handle >= 0) {
    pollfd watch{handle, POLLIN, 0};
    ended = poll(&watch, 1, kRunBoundMs) == 1;
    close(handle);
  }
  if (!ended) kill(pid, SIGKILL);
  RunCost cost;
  if (wait4(pid, &cost.waitStatus, 0, &cost.usage) != pid || !ended) return std::nullopt;
  return cost;
}

double seconds(const timeval& span) {
  return static_cast<double>(span.tv_sec) + static_cast<double>(span.tv_usec) / 1e6;
}

bool holdsNotListeningEntry(const std::string& logPath) {
  std::ifstream file(logPath, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The report entry's header holds the short one too, but never right after a line end.
  return content.find("\r\n" + std::string(shortHeaderLine)) != std::string::npos;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void silentModemRun(benchmark::State& state) {
  TempDir dir;
  int pipeEnds[2];
  if (dir.path().empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
    state.SkipWithError("no temporary directory or pipe");
    return;
  }
  const pid_t modem = spawn({KORVEX_MODEM_BINARY, "--silent"}, pipeEnds[1]);
  close(pipeEnds[1]);
  if (modem < 0) {
    close(pipeEnds[0]);
    state.SkipWithError("the modem simulator could not be started");
    return;
  }
  // Kept open while the simulator runs, so that nothing it prints can end it by SIGPIPE.
  const int modemOutput = pipeEnds[0];
  const std::string device = deviceLine(modemOutput);
  if (device.empty()) {
    stop(modem);
    close(modemOutput);
    state.SkipWithError("the modem simulator named no device");
    return;
  }
  const std::string logPath = dir.path() + "/MAILER.LOG";
  for (auto _ : state) {
    const SteadyClock::time_point started = SteadyClock::now();
    const pid_t run = spawn({KORVEX_BINARY, "COM1:", logPath}, -1, {"KORVEX_COM1=" + device});
    const std::optional<RunCost> cost = run > 0 ? waitForRun(run) : std::nullopt;
    const double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
    if (!cost || !WIFEXITED(cost->waitStatus) || WEXITSTATUS(cost->waitStatus) != 0) {
      state.SkipWithError("the run did not end with exit code 0");
      break;
    }
    if (!holdsNotListeningEntry(logPath)) {
      state.SkipWithError("the run wrote no entry for the silent modem");
      break;
    }
    const double cpu = seconds(cost->usage.ru_utime) + seconds(cost->usage.ru_stime);
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["user_ms"] = seconds(cost->usage.ru_utime) * 1e3;
    state.counters["system_ms"] = seconds(cost->usage.ru_stime) * 1e3;
    state.counters["cpu_percent"] = 100 * cpu / wall;
  }
  stop(modem);
  close(modemOutput);
}

BENCHMARK(silentModemRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvex::bench
