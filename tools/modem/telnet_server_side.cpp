/*
 * Passes wire bytes through the telnet endpoint, which separates modem data from protocol replies,
 * and lets the COM port server answer its subnegotiations. Replies are joined in order:
 * negotiation, COM port answers, then the first line state.
 */
#include "modem/telnet_server_side.h"

#include "telnet/telnet_escape.h"
#include "telnet/telnet_roles.h"

namespace korvex::modem {

using telnet::Side;

TelnetServerSide::TelnetServerSide(bool comPort) : endpoint_(telnet::serverPolicy(comPort)) {}

std::string TelnetServerSide::greeting() {
  return endpoint_.start();
}

bool TelnetServerSide::comPortAgreed() const {
  return endpoint_.enabled(Side::remote, telnet::comPortOption);
}

Incoming TelnetServerSide::receive(std::string_view wire) {
  telnet::Received received = endpoint_.receive(wire);
  Incoming incoming{std::move(received.data), std::move(received.reply)};
  for (const auto& sub : received.subnegotiations) {
    // Agreement is tested after the endpoint has taken in all of `wire`, so a request arriving
    // together with the client's consent is answered.
    if (sub.option != telnet::comPortOption || !comPortAgreed()) continue;
    std::string answer = comPort_.answer(sub.payload);
    if (!answer.empty()) incoming.reply += telnet::subnegotiationBytes(sub.option, answer);
  }
  // The state of the line goes out as soon as the client has agreed to hear of it.
  if (comPortAgreed() && !notifiedAgreement_) {
    // Never cleared here, so receive() adds this first report only once.
    notifiedAgreement_ = true;
    incoming.reply += notifications();
  }
  return incoming;
}

std::string TelnetServerSide::notifications() {
  if (!comPortAgreed()) return {};
  std::string out;
  for (const std::string& payload : {comPort_.modemState(), comPort_.lineState()}) {
    // An empty payload yields no subnegotiation at all.
    if (!payload.empty()) out += telnet::subnegotiationBytes(telnet::comPortOption, payload);
  }
  return out;
}

}  // namespace korvex::modem
