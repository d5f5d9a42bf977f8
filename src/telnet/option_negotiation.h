#pragma once

// Option negotiation without loops (the method of RFC 1143): each end keeps, for every option
// and for each direction, whether it is off, on, or asked for; it answers a request that would
// change the state once, and never answers an answer or a request that changes nothing.

#include <array>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "telnet/telnet_codes.h"
#include "telnet/telnet_parser.h"

namespace korvex::telnet {

// local: what this end performs (it says WILL, the peer DO); remote: what the peer performs.
enum class Side { local, remote };

struct Policy {
  // The options this end agrees to when the peer asks, on each side; every other one it refuses.
  std::bitset<256> acceptLocal;
  std::bitset<256> acceptRemote;
  // What this end asks for at the start, in this order (agreed to as well, of course).
  std::vector<std::pair<Side, Byte>> requests;
};

class Negotiation {
 public:
  explicit Negotiation(Policy policy);

  // The requests of the policy, as bytes to send; every one of them now waits for its answer.
  std::string start();
  // Appends to `reply` the answer, if one is due, to a negotiation command from the peer.
  void received(Verb verb, Byte option, std::string& reply);

  bool enabled(Side side, Byte option) const;
  // No request of this end waits for its answer.
  bool settled() const;

 private:
  enum class State : Byte { no, yes, wantYes };

  State& state(Side side, Byte option) {
    return side == Side::local ? local_[option] : remote_[option];
  }
  void answer(Side side, Byte option, bool agreed, std::string& reply);

  Policy policy_;
  std::array<State, 256> local_{};
  std::array<State, 256> remote_{};
};

// The three bytes of one negotiation command.
std::string negotiationBytes(Verb verb, Byte option);

}  // namespace korvex::telnet
