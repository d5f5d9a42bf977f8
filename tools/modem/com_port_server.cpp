/*
 * Keeps the settings of a serial line as plain members and lets the client read and change them
 * one request at a time. answer() splits a request into its command number and value, stores the
 * value where it is acceptable, and replies with what the member then holds, so a refused value
 * shows up as an unchanged setting. An empty string means there is nothing to send. The masks a
 * client sets through answer() also decide what modemState() and lineState() report afterwards.
 */
#include "modem/com_port_server.h"

namespace korvex::modem {
namespace {

using telnet::Byte;
namespace comport = telnet::comport;

// SET-CONTROL values: queries, and the settings they report.
enum ControlValue : Byte {
  queryOutboundFlow = 0,
  lastOutboundFlow = 3,
  // Counts on from 3, so this is 4, rtsOff is 12 and queryInboundFlow 13. These numbers travel on
  // the wire: inserting a name here would shift the ones after it.
  queryBreak,
  breakOn,
  breakOff,
  queryDtr,
  dtrOn,
  dtrOff,
  queryRts,
  rtsOn,
  rtsOff,
  queryInboundFlow,
  lastInboundFlow = 16,
  lastOutboundFlowKind = 19,  // DCD, DTR and DSR flow control
};

// Adding serverOffset to the command number tells an answer from the request it belongs to.
std::string payload(Byte command, Byte value) {
  return {static_cast<char>(command + comport::serverOffset), static_cast<char>(value)};
}

// A one-byte setting: 0 asks for the value in use, a value within [low, high] sets it.
std::string setting(Byte command, std::string_view value, Byte low, Byte high, Byte& current) {
  if (!value.empty()) {
    auto wanted = static_cast<Byte>(value[0]);
    // A value out of range leaves the setting alone. With 8 data bits in use, a request for 9 is
    // answered with 8.
    if (wanted >= low && wanted <= high) current = wanted;
  }
  return payload(command, current);
}

}  // namespace

std::string ComPortServer::answer(std::string_view request) {
  if (request.empty()) return {};
  auto command = static_cast<Byte>(request[0]);
  std::string_view value = request.substr(1);
  switch (command) {
    case comport::signature:
      if (!value.empty()) return {};  // the client's own signature
      return std::string(1, static_cast<char>(comport::signature + comport::serverOffset)) +
             "korvex-modem";
    case comport::setBaudRate: {
      if (value.size() < 4) return {};
      unsigned long wanted = 0;
      // Four bytes, most significant first: 00 00 96 00 gives 0x9600, which is 38400. Zero only
      // asks for the rate in use.
      for (std::size_t i = 0; i < 4; ++i) wanted = wanted << 8 | static_cast<Byte>(value[i]);
      if (wanted != 0) baudRate_ = wanted;
      std::string out(1, static_cast<char>(comport::setBaudRate + comport::serverOffset));
      for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(baudRate_ >> shift & 0xff));
      }
      return out;
    }
    case comport::setDataSize:
      return setting(command, value, 5, 8, dataSize_);
    case comport::setParity:
      return setting(command, value, 1, 5, parity_);
    case comport::setStopSize:
      return setting(command, value, 1, 3, stopSize_);
    case comport::setControl:
      return value.empty() ? std::string() : setControl(static_cast<Byte>(value[0]));
    case comport::setLineStateMask:
      // The lower bound is 0 for both masks, so a zero is stored here and turns the notification
      // off.
      return setting(command, value, 0, 0xff, lineStateMask_);
    case comport::setModemStateMask:
      return setting(command, value, 0, 0xff, modemStateMask_);
    case comport::purgeData:
      return value.empty() ? std::string() : payload(command, static_cast<Byte>(value[0]));
    default:
      // Notifications and flow control suspend and resume are the server's to send.
      return {};
  }
}

// A setting is echoed as its own value, while a query is replaced by the value that would set the
// present state. After dtrOff (9) clears dtrOn_, queryDtr (7) is answered with 9.
std::string ComPortServer::setControl(Byte value) {
  if (value > queryOutboundFlow && value <= lastOutboundFlow) outboundFlow_ = value;
  // Outbound flow control has two ranges, 1 to 3 and 17 to 19, with the inbound values between
  // them. Both go to the same member, so the later choice replaces the earlier.
  if (value > lastInboundFlow && value <= lastOutboundFlowKind) outboundFlow_ = value;
  if (value > queryInboundFlow && value <= lastInboundFlow) inboundFlow_ = value;
  if (value == breakOn || value == breakOff) breakOn_ = value == breakOn;
  if (value == dtrOn || value == dtrOff) dtrOn_ = value == dtrOn;
  if (value == rtsOn || value == rtsOff) rtsOn_ = value == rtsOn;
  Byte state = value;
  if (value == queryOutboundFlow) state = outboundFlow_;
  if (value == queryBreak) state = breakOn_ ? breakOn : breakOff;
  if (value == queryDtr) state = dtrOn_ ? dtrOn : dtrOff;
  if (value == queryRts) state = rtsOn_ ? rtsOn : rtsOff;
  if (value == queryInboundFlow) state = inboundFlow_;
  return payload(comport::setControl, state);
}

std::string ComPortServer::modemState() const {
  // The call is over: no carrier, the modem ready and clear to send.
  auto state = static_cast<Byte>((comport::dataSetReady | comport::clearToSend) & modemStateMask_);
  // The mask is tested, not the masked state: a mask that lets other bits through still yields a
  // notification, with state 0.
  return modemStateMask_ == 0 ? std::string() : payload(comport::notifyModemState, state);
}

std::string ComPortServer::lineState() const {
  auto state = static_cast<Byte>((comport::shiftRegisterEmpty | comport::holdingRegisterEmpty) &
                                 lineStateMask_);
  return lineStateMask_ == 0 ? std::string() : payload(comport::notifyLineState, state);
}

}  // namespace korvex::modem
