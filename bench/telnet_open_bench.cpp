// How long a network port takes from the start of its open until the command may go out, on
// 127.0.0.1 against the modem simulator: a raw TCP connect, and a telnet connect that also waits
// for the server's first answer to its negotiation (with and without COM port control). The
// difference is what the negotiation delays the command by.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/port_address.h"
#include "host/serial/tcp_line.h"
#include "host/serial/telnet_line.h"
#include "host/unique_fd.h"
#include "host/wait.h"
#include "simulator_process.h"
#include "support/child_process.h"
#include "support/pipes.h"

namespace korvex::bench {
namespace {

constexpr Millis kDeviceLineTimeout{10000};

std::unique_ptr<Line> openLine(const NetworkAddress& address, SignalWatch& signals) {
  HostReason why;
  if (address.protocol == NetworkProtocol::tcp) return TcpLine::open(address, signals, why);
  return TelnetLine::open(address, signals, why);
}

bool answersAt(Line& line, SignalWatch& signals) {
  const std::string command = "AT\r\n";
  if (line.write({reinterpret_cast<const std::uint8_t*>(command.data()), command.size()}) !=
      command.size()) {
    return false;
  }
  const Millis deadline = monotonicNow() + kDeviceLineTimeout;
  std::string reply;
  std::uint8_t buffer[256];
  while (reply.find("OK\r\n") == std::string::npos && monotonicNow() < deadline) {
    const std::size_t count = line.read(buffer);
    reply.append(reinterpret_cast<const char*>(buffer), count);
    if (count == 0 && waitFor(line.fd(), Awaited::input, signals, deadline) == WaitEnd::hungUp) {
      return false;
    }
  }
  return reply.find("OK\r\n") != std::string::npos;
}

void portOpen(benchmark::State& state, const std::vector<std::string>& options) {
  SimulatorProcess modem(options);
  const std::optional<PortAddress> address = parsePortAddress(modem.device());
  if (!address || !std::holds_alternative<NetworkAddress>(*address)) {
    state.SkipWithError("the modem simulator named no network port");
    return;
  }
  SignalWatch signals;
  for (auto _ : state) {
    std::unique_ptr<Line> line = openLine(std::get<NetworkAddress>(*address), signals);
    if (!line) {
      state.SkipWithError("no connection");
      return;
    }
    // A short exchange before the close, so that the next open meets a server waiting for it.
    state.PauseTiming();
    if (!answersAt(*line, signals)) {
      state.SkipWithError("the modem did not answer AT");
      return;
    }
    line.reset();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(portOpen, raw, std::vector<std::string>{"--tcp", "0"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(portOpen, telnet, std::vector<std::string>{"--telnet"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(portOpen, rfc2217, std::vector<std::string>{"--rfc2217"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvex::bench
