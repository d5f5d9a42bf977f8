#pragma once

// A network serial server played by a test on 127.0.0.1: it listens on a free port, and each
// connection is a peer whose bytes the test writes and reads exactly, telnet commands and all.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "host/unique_fd.h"

namespace korvex {

inline constexpr Millis kTestPatience{10'000};

class TestPeer {
 public:
  explicit TestPeer(UniqueFd socket) : socket_(std::move(socket)) {}

  int fd() const { return socket_.get(); }
  void send(std::string_view bytes);
  // What arrives until `count` bytes have come, the client has closed, or `within` has passed.
  std::string receive(std::size_t count, Millis within = kTestPatience);
  // What arrives up to and including `marker` (more where it came in the same read), or until
  // the client has closed or `within` has passed.
  std::string receiveUntil(std::string_view marker, Millis within = kTestPatience);
  // Everything until the client closes.
  std::string receiveToClose(Millis within = kTestPatience);
  // Closes the connection; with `reset` as an abort (RST) instead of an orderly close.
  void close(bool reset = false);

 private:
  UniqueFd socket_;
};

class TestServer {
 public:
  TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "telnet:127.0.0.1:PORT" for the scheme "telnet"; `host` names the address another way (such
  // as "localhost").
  std::string address(std::string_view scheme, std::string_view host = "127.0.0.1") const;
  // The next connection; throws std::runtime_error when none comes within `within`.
  TestPeer accept(Millis within = kTestPatience);
  // The next connection, or nothing when none came within `within`.
  std::optional<TestPeer> acceptWithin(Millis within);

 private:
  UniqueFd listener_;
  std::uint16_t port_ = 0;
};

// Telnet bytes written as numbers: bytes({255, 251, 1}) is IAC WILL ECHO.
std::string bytes(std::initializer_list<int> values);

}  // namespace korvex
