#include "host/serial/telnet_line.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex {

namespace {

// How much one read takes from the socket.
constexpr std::size_t kChunk = 4096;
// Reads of commands alone in one call before the caller gets the word again: a server that
// sends nothing but commands cannot hold the run inside a read.
constexpr int kReadsPerCall = 16;

std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::unique_ptr<TelnetLine> TelnetLine::open(const NetworkAddress& address, SignalWatch& signals,
                                             HostReason& why) {
  const Millis deadline = monotonicNow() + TcpLine::connectBound;
  std::unique_ptr<TcpLine> tcp = TcpLine::open(address, signals, why);
  if (!tcp) return nullptr;
  const auto comPort = address.protocol == NetworkProtocol::rfc2217
                           ? telnet::ComPortUse::request
                           : telnet::ComPortUse::acceptOffer;
  auto line = std::make_unique<TelnetLine>(std::move(tcp), comPort);
  line->negotiate(signals, deadline);
  return line;
}

TelnetLine::TelnetLine(std::unique_ptr<TcpLine> transport, telnet::ComPortUse comPort)
    : transport_(std::move(transport)), endpoint_(telnet::clientPolicy(comPort)) {}

void TelnetLine::negotiate(SignalWatch& signals, Millis deadline) {
  wire_.queueAnswers(endpoint_.start());
  flush();
  while (!heardServer_ && !endpoint_.settled() && !transport_->gone()) {
    const WaitEnd end = waitFor(fd(), Awaited::input, signals, deadline);
    signals.check();
    if (end == WaitEnd::deadline) return;
    if (end == WaitEnd::hungUp) transport_->hangUpSeen();
    receive();
  }
}

bool TelnetLine::gone() const {
  return transport_->gone() && dataWaiting() == 0;
}

std::size_t TelnetLine::read(std::span<std::uint8_t> into) {
  flush();
  if (into.empty()) return 0;
  if (dataWaiting() == 0) receive();
  const std::size_t count = std::min(into.size(), dataWaiting());
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(dataTaken_), count, into.begin());
  dataTaken_ += count;
  return count;
}

std::size_t TelnetLine::write(std::span<const std::uint8_t> bytes) {
  if (transport_->gone()) return bytes.size();
  if (bytes.empty()) return 0;
  flush();
  // Escaped once: what the wire does not take now waits here and is never escaped again.
  if (!wire_.empty()) return 0;
  wire_.queueData(endpoint_.escape(asText(bytes)));
  flush();
  return bytes.size();
}

LineStatus TelnetLine::status() {
  flush();
  const LineStatus wire = transport_->status();
  if (dataWaiting() == 0 && wire.inputWaiting) receive();
  if (gone()) return {};
  LineStatus status;
  status.inputWaiting = dataWaiting() > 0;
  status.roomToWrite = wire_.empty() && wire.roomToWrite;
  status.outputEmpty = wire_.empty() && wire.outputEmpty;
  return status;
}

bool TelnetLine::outputQueued() {
  flush();
  return !wire_.empty() || transport_->outputQueued();
}

void TelnetLine::discardInput() {
  flush();
  for (int round = 0; round < 64; ++round) {
    dataTaken_ = data_.size();
    receive();
    if (dataWaiting() == 0) return;
  }
}

std::optional<HostReason> TelnetLine::goneReason() const {
  if (!gone()) return std::nullopt;
  // The transport heard the telnet stream; what the server said is in its data alone.
  return transport_->goneReason(words_.lastLine());
}

void TelnetLine::receive() {
  std::array<std::uint8_t, kChunk> chunk;
  if (dataTaken_ == data_.size()) {
    data_.clear();
    dataTaken_ = 0;
  }
  for (int reads = 0; reads < kReadsPerCall && dataWaiting() == 0; ++reads) {
    const std::size_t count = transport_->read(chunk);
    if (count == 0) return;
    heardServer_ = true;
    telnet::Received received = endpoint_.receive(asText(std::span(chunk).first(count)));
    // The server's requests are answered before anything else goes out.
    wire_.queueAnswers(received.reply);
    flush();
    words_.heard(received.data);
    data_ += received.data;
  }
}

void TelnetLine::flush() {
  while (!wire_.empty()) {
    const std::size_t taken = transport_->write(asBytes(wire_.waiting()));
    if (taken == 0) return;
    wire_.taken(taken);
  }
}

}  // namespace korvex
