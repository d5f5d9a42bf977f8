#pragma once

// Splits a received telnet stream into the peer's data bytes and its commands. A state machine
// over single bytes, so that a command or a subnegotiation cut across two reads is taken whole
// once its last byte arrives; each byte is looked at once.

#include <cstddef>
#include <string>
#include <string_view>

#include "telnet/telnet_codes.h"

namespace korvex::telnet {

enum class Verb : Byte {
  willOption = willCode,
  wontOption = wontCode,
  doOption = doCode,
  dontOption = dontCode
};

class ParserEvents {
 public:
  virtual ~ParserEvents() = default;
  virtual void negotiation(Verb verb, Byte option) = 0;
  // IAC followed by any other command byte (NOP, GA, AYT, a stray SE ...).
  virtual void command(Byte code) = 0;
  // A whole IAC SB option ... IAC SE, its doubled IACs undone; at most maxPayload bytes of it.
  virtual void subnegotiation(Byte option, std::string_view payload) = 0;
};

class Parser {
 public:
  // A longer subnegotiation is still dropped whole; only its first bytes are kept.
  static constexpr std::size_t maxPayload = 64;

  // Appends the data bytes of `bytes` to `data` and reports every command to `events`, at the
  // moment it is complete, so that a change of the binary mode takes effect from the next byte.
  void feed(std::string_view bytes, std::string& data, ParserEvents& events);
  // Whether the peer sends in binary (RFC 856); otherwise its CR NUL stands for a lone CR.
  void setBinary(bool binary) { binary_ = binary; }

 private:
  enum class State { data, dataAfterCr, command, verb, subOption, sub, subCommand };

  void take(Byte byte, std::string& data, ParserEvents& events);
  void takeCommand(Byte byte, ParserEvents& events);

  State state_ = State::data;
  bool binary_ = false;
  Verb verb_ = Verb::willOption;
  Byte subOption_ = 0;
  std::string payload_;
};

}  // namespace korvex::telnet
