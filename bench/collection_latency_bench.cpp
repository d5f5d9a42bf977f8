// How soon the command exchange notices the end of a reply: the time from the moment the last
// byte of the final result code goes into the line until exchangeCommand returns, with the
// host's real driver stand-in on a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "dialogue/command_exchange.h"
#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/posix_fossil.h"
#include "support/pseudo_terminal.h"
#include "text/diagnostics.h"

namespace korvex::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr std::string_view kCommand = "ATI2\r";
constexpr std::string_view kReplyButLastByte =
    "ATI2\r\r\nDisconnect Reason   Local Hang Up\r\n\r\nOK\r";
constexpr std::string_view kLastByte = "\n";
// Longer than the settle wait, so that the reply comes while the exchange is collecting.
constexpr std::chrono::milliseconds kAnswerAfter{1500};
// Lets the exchange take in the first part and go back to waiting before the last byte comes.
constexpr std::chrono::milliseconds kLastByteAfter{50};
constexpr std::chrono::milliseconds kCommandTimeout{10000};
// A line that takes nothing for this long has failed.
constexpr std::chrono::milliseconds kWriteStall{1000};

// The modem's side of one exchange. Returns the instant just before the last byte was
// written, or nothing when the command did not come or the line took nothing.
std::optional<SteadyClock::time_point> answerOnce(support::PseudoTerminal& line) {
  if (!line.readUntil(kCommand, kCommandTimeout).ends_with(kCommand)) return std::nullopt;
  std::this_thread::sleep_until(SteadyClock::now() + kAnswerAfter);
  if (!line.writeAll(kReplyButLastByte, kWriteStall)) return std::nullopt;
  std::this_thread::sleep_for(kLastByteAfter);
  const SteadyClock::time_point written = SteadyClock::now();
  if (!line.writeAll(kLastByte, kWriteStall)) return std::nullopt;
  return written;
}

void collectionEndLatency(benchmark::State& state) {
  support::PseudoTerminal line;
  SignalWatch signals;
  PortTable ports;
  ports.devices[0] = line.slavePath();
  Diagnostics diagnostics;
  PosixFossil fossil(signals, ports, diagnostics);
  PosixClock clock(signals);
  FossilPort port(fossil, clock, 0);
  if (!port.open()) {
    state.SkipWithError("the pseudo-terminal could not be opened as COM1");
    return;
  }
  const Text command(kCommand);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::optional<SteadyClock::time_point> written;
    std::thread modem([&] { written = answerOnce(line); });
    std::optional<Text> reply = exchangeCommand(port, command, clock);
    const SteadyClock::time_point returned = SteadyClock::now();
    modem.join();
    if (!reply || !written) {
      state.SkipWithError("the exchange did not complete");
      break;
    }
    const double latency = Micros(returned - *written).count();
    latencies.push_back(latency);
    state.SetIterationTime(latency / 1e6);
  }
  port.release();
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  const std::size_t middle = latencies.size() / 2;
  state.counters["median_us"] = latencies.size() % 2 == 1
                                    ? latencies[middle]
                                    : (latencies[middle - 1] + latencies[middle]) / 2;
  state.counters["max_us"] = latencies.back();
}

BENCHMARK(collectionEndLatency)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvex::bench
