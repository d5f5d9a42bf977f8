// What a whole run of the program costs the machine while it waits for a modem that never
// answers: the settle wait and the full reply time-out, about 21 seconds. The run's user and
// system CPU time come from wait4(), beside its wall time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

#include "host/unique_fd.h"
#include "report/log_writer.h"
#include "simulator_process.h"
#include "support/child_process.h"
#include "support/pipes.h"
#include "support/temp_dir.h"

namespace korvex::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Far beyond the run's own 21 seconds: only a hanging run reaches it.
constexpr std::chrono::milliseconds kRunBound{60000};

double seconds(std::chrono::microseconds span) {
  return std::chrono::duration<double>(span).count();
}

bool holdsNotListeningEntry(const std::string& logPath) {
  const std::string content = support::readFileBytes(logPath);
  // The report entry's header holds the short one too, but never right after a line end.
  return content.find("\r\n" + std::string(shortHeaderLine)) != std::string::npos;
}

void silentModemRun(benchmark::State& state) {
  support::TempDir dir;
  SimulatorProcess modem({"--silent"});
  if (modem.device().empty()) {
    state.SkipWithError("the modem simulator named no device");
    return;
  }
  const UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  const std::string logPath = dir.file("MAILER.LOG");
  for (auto _ : state) {
    const SteadyClock::time_point started = SteadyClock::now();
    support::ExecArguments call(KORVEX_BINARY, {"COM1:", logPath},
                                {{"KORVEX_COM1", modem.device()}});
    const pid_t run = support::startChild(call, {.output = nothing.get(), .errors = nothing.get()});
    std::optional<support::ChildEnd> end = support::waitForChildEnd(run, started + kRunBound);
    if (!end) end = support::killChild(run);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
    if (support::exitCodeOf(end->waitStatus) != 0) {
      state.SkipWithError("the run did not end with exit code 0");
      break;
    }
    if (!holdsNotListeningEntry(logPath)) {
      state.SkipWithError("the run wrote no entry for the silent modem");
      break;
    }
    const double cpu = seconds(end->cpuTime());
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["user_ms"] = seconds(end->userTime) * 1e3;
    state.counters["system_ms"] = seconds(end->systemTime) * 1e3;
    state.counters["cpu_percent"] = 100 * cpu / wall;
  }
}

BENCHMARK(silentModemRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvex::bench
