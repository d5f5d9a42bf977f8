#pragma once

// A line to a network serial server that speaks telnet (RFC 854): ser2net's telnet and
// telnet(rfc2217) accepters, terminal servers, network modems. It runs over a TCP line and
// hands on exactly the modem's bytes: binary both ways (RFC 856) and no go-aheads (RFC 858) are
// asked for, every other option the server proposes is refused except COM-PORT-OPTION
// (RFC 2217), the server's doubled 0FFh bytes are undone and its commands and subnegotiations
// dropped, every 0FFh sent is doubled, and the server's requests are answered at once, before
// anything else goes out (an answer still waiting for the wire is not queued again, so a server
// that floods requests and never reads cannot fill the memory: its line takes no character).
// Through COM-PORT-OPTION nothing is ever sent: the line's settings and modem lines stay as the
// server keeps them, and its notifications are read and dropped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/line.h"
#include "host/serial/port_address.h"
#include "host/serial/server_words.h"
#include "host/serial/tcp_line.h"
#include "telnet/telnet_endpoint.h"
#include "telnet/telnet_roles.h"
#include "telnet/wire_queue.h"

namespace korvex {

class TelnetLine : public Line {
 public:
  // Connects to a telnet: or rfc2217: address and negotiates; nullptr with `why` telling why
  // when no connection could be made. Connecting and the wait for the server's first answer end
  // within the connect bound of a TCP line. Raises RunInterrupted when a signal comes while it
  // waits.
  static std::unique_ptr<TelnetLine> open(const NetworkAddress& address, SignalWatch& signals,
                                          HostReason& why);

  // Over a connected TCP line; nothing is sent before negotiate().
  TelnetLine(std::unique_ptr<TcpLine> transport, telnet::ComPortUse comPort);
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // Sends this end's requests and waits until the server has answered them or sent anything at
  // all, it has gone, or `deadline` has passed. Raises RunInterrupted for a signal.
  void negotiate(SignalWatch& signals, Millis deadline);

  int fd() const override { return transport_->fd(); }
  // Once the server has closed and every byte it sent before has been read.
  bool gone() const override;
  std::size_t read(std::span<std::uint8_t> into) override;
  // Takes the bytes whole when the wire has taken everything written before; otherwise none.
  std::size_t write(std::span<const std::uint8_t> bytes) override;
  LineStatus status() override;
  bool outputQueued() override;
  void hangUpSeen() override { transport_->hangUpSeen(); }
  // Drops the data that has arrived; the server's requests in it are still answered.
  void discardInput() override;
  // Closed (or reset) by the server, with the last line of data it sent ("Port already in use"),
  // or the transport's error.
  std::optional<HostReason> goneReason() const override;
  // A connection has no settings to give back.
  void giveBack() override {}
  void takeAgain() override {}
  // The options in force, for the tests.
  const telnet::Endpoint& endpoint() const { return endpoint_; }

 private:
  // Reads what the transport has until some of the modem's data has come or nothing is left,
  // answers what the server asked for, and keeps the data.
  void receive();
  // Offers the wire what is still to go; keeps what it did not take.
  void flush();
  std::size_t dataWaiting() const { return data_.size() - dataTaken_; }

  std::unique_ptr<TcpLine> transport_;
  telnet::Endpoint endpoint_;
  std::string data_;  // the modem's bytes, from dataTaken_ on not yet read
  std::size_t dataTaken_ = 0;
  telnet::WireQueue wire_;  // answers and escaped bytes not yet taken by the wire
  bool heardServer_ = false;
  ServerWords words_;
};

}  // namespace korvex
