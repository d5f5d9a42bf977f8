/*
 * Sorts a telnet stream byte by byte into data and events. All progress lives in the members, so
 * feed may be called with pieces cut anywhere. take acts on the current state and leaves the byte
 * after an IAC to takeCommand, except where it is a second IAC or ends a subnegotiation.
 */
#include "telnet/telnet_parser.h"

namespace korvex::telnet {
namespace {

constexpr Byte cr = '\r';
constexpr Byte nul = 0;

bool isVerb(Byte byte) {
  // Relies on the four verbs having adjacent codes, 251 to 254.
  return byte >= willCode && byte <= dontCode;
}

}  // namespace

void Parser::feed(std::string_view bytes, std::string& data, ParserEvents& events) {
  for (char byte : bytes) take(static_cast<Byte>(byte), data, events);
}

void Parser::take(Byte byte, std::string& data, ParserEvents& events) {
  switch (state_) {
    case State::dataAfterCr:
      state_ = State::data;
      if (byte == nul) return;
      // Any byte but NUL is treated as usual, so an IAC right after a CR still begins a command.
      [[fallthrough]];
    case State::data:
      if (byte == iac) {
        state_ = State::command;
        return;
      }
      data.push_back(static_cast<char>(byte));
      // The CR has already been delivered; only a NUL behind it remains to be dropped, even if it
      // comes with the next read.
      if (byte == cr && !binary_) state_ = State::dataAfterCr;
      return;
    case State::command:
      if (byte == iac) {
        data.push_back(static_cast<char>(iac));
        state_ = State::data;
        return;
      }
      takeCommand(byte, events);
      return;
    case State::verb:
      state_ = State::data;
      events.negotiation(verb_, byte);
      return;
    case State::subOption:
      subOption_ = byte;
      // Clears what an earlier or abandoned subnegotiation left behind.
      payload_.clear();
      state_ = State::sub;
      return;
    case State::sub:
      if (byte == iac) {
        state_ = State::subCommand;
      } else if (payload_.size() < maxPayload) {
        // Bytes past the limit are dropped, but the scan for the closing IAC SE goes on.
        payload_.push_back(static_cast<char>(byte));
      }
      return;
    case State::subCommand:
      if (byte == iac) {
        if (payload_.size() < maxPayload) payload_.push_back(static_cast<char>(iac));
        state_ = State::sub;
      } else if (byte == se) {
        state_ = State::data;
        events.subnegotiation(subOption_, payload_);
      } else {
        // A peer that never ends its subnegotiation must not swallow the data after it: any
        // other command abandons the subnegotiation and counts as itself.
        takeCommand(byte, events);
      }
      return;
  }
}

// The byte after an IAC, other than a second IAC.
void Parser::takeCommand(Byte byte, ParserEvents& events) {
  if (isVerb(byte)) {
    verb_ = static_cast<Verb>(byte);
    state_ = State::verb;
  } else if (byte == sb) {
    state_ = State::subOption;
  } else {
    state_ = State::data;
    events.command(byte);
  }
}

}  // namespace korvex::telnet
