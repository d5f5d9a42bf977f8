// What the console costs a whole run: korvex against the modem simulator with its standard
// output on a pipe and on a pseudo-terminal, side by side with korvex-one-write, the same
// program whose console output is held back and sent in one write at the end (the floor). Runs
// of the different programs and targets alternate, so that the machine's load meets them alike.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "console_runs.h"

namespace korvex::bench {
namespace {

constexpr int kLongReplyLines = 10000;

struct Variant {
  std::string name;
  std::string binary;
  ConsoleTarget target;
};

const std::vector<Variant> kVariants = {
    {"pipe", KORVEX_BINARY, ConsoleTarget::pipe},
    {"pipe_floor", KORVEX_ONE_WRITE_BINARY, ConsoleTarget::pipe},
    {"pty", KORVEX_BINARY, ConsoleTarget::pseudoTerminal},
    {"pty_floor", KORVEX_ONE_WRITE_BINARY, ConsoleTarget::pseudoTerminal},
};

// Every variant once per iteration; the medians over the iterations as counters: CPU in ms, the
// CPU as a multiple of its floor, and the write calls of the console (the run's write calls
// less the floor's, plus the floor's one).
void measure(benchmark::State& state, const std::string& answer) {
  AnsweringModem modem(answer);
  std::map<std::string, std::vector<double>> cpu;
  std::map<std::string, std::vector<double>> writes;
  for (auto _ : state) {
    for (const Variant& variant : kVariants) {
      RunFigures run = runOnce(variant.binary, modem, variant.target);
      if (!run.ok) {
        state.SkipWithError(run.failure.c_str());
        return;
      }
      cpu[variant.name].push_back(run.cpuMs);
      writes[variant.name].push_back(static_cast<double>(run.writeCalls));
    }
  }
  for (const std::string target : {"pipe", "pty"}) {
    const double own = median(cpu[target]);
    const double floor = median(cpu[target + "_floor"]);
    state.counters[target + "_cpu_ms"] = own;
    state.counters[target + "_floor_cpu_ms"] = floor;
    state.counters[target + "_vs_floor"] = floor > 0 ? own / floor : 0;
    state.counters[target + "_console_writes"] =
        median(writes[target]) - median(writes[target + "_floor"]) + 1;
  }
}

void longReplyConsole(benchmark::State& state) {
  measure(state, replyOfLines(kLongReplyLines));
}

void normalReportConsole(benchmark::State& state) {
  measure(state, "");
}

// A terminal that never answers the cursor question: how soon the command reaches the modem.
void unansweredQuestion(benchmark::State& state) {
  std::vector<double> delays;
  for (auto _ : state) {
    const double ms = millisUntilCommand(KORVEX_BINARY);
    if (ms < 0) {
      state.SkipWithError("no command reached the modem");
      return;
    }
    delays.push_back(ms);
  }
  state.counters["command_after_ms"] = median(delays);
}

BENCHMARK(longReplyConsole)->Iterations(7)->Unit(benchmark::kSecond);
BENCHMARK(normalReportConsole)->Iterations(7)->Unit(benchmark::kSecond);
BENCHMARK(unansweredQuestion)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex::bench
