/*
 * Keeps one state per option and direction and derives each answer from it. start moves the
 * policy's requests to wantYes; received then either settles such a request silently or answers a
 * change the peer asks for. Both build their commands with offerFor and negotiationBytes.
 */
#include "telnet/option_negotiation.h"

#include <algorithm>

namespace korvex::telnet {
namespace {

Verb offerFor(Side side, bool enable) {
  if (side == Side::local) return enable ? Verb::willOption : Verb::wontOption;
  return enable ? Verb::doOption : Verb::dontOption;
}

}  // namespace

std::string negotiationBytes(Verb verb, Byte option) {
  // The braces build the string from exactly three characters, so option 0 (binary) is kept and
  // doesn't end it.
  return {static_cast<char>(iac), static_cast<char>(verb), static_cast<char>(option)};
}

Negotiation::Negotiation(Policy policy) : policy_(std::move(policy)) {
  for (auto [side, option] : policy_.requests) {
    (side == Side::local ? policy_.acceptLocal : policy_.acceptRemote).set(option);
  }
}

std::string Negotiation::start() {
  std::string out;
  for (auto [side, option] : policy_.requests) {
    State& current = state(side, option);
    // A request listed twice, or a second call of start, sends nothing more for an option that is
    // waiting or on.
    if (current != State::no) continue;
    current = State::wantYes;
    out += negotiationBytes(offerFor(side, true), option);
  }
  return out;
}

void Negotiation::received(Verb verb, Byte option, std::string& reply) {
  bool enable = verb == Verb::willOption || verb == Verb::doOption;
  // WILL and WONT speak of what the peer performs, DO and DONT of what it asks this end to.
  Side side = verb == Verb::willOption || verb == Verb::wontOption ? Side::remote : Side::local;
  State& current = state(side, option);
  switch (current) {
    case State::no:
      if (!enable) return;
      // A refusal leaves the state at no, so a peer that asks again is refused again.
      answer(side, option,
             (side == Side::local ? policy_.acceptLocal : policy_.acceptRemote).test(option),
             reply);
      return;
    case State::yes:
      if (enable) return;
      current = State::no;
      reply += negotiationBytes(offerFor(side, false), option);
      return;
    case State::wantYes:
      // The answer to this end's own request.
      current = enable ? State::yes : State::no;
      return;
  }
}

void Negotiation::answer(Side side, Byte option, bool agreed, std::string& reply) {
  if (agreed) state(side, option) = State::yes;
  reply += negotiationBytes(offerFor(side, agreed), option);
}

bool Negotiation::enabled(Side side, Byte option) const {
  return (side == Side::local ? local_[option] : remote_[option]) == State::yes;
}

bool Negotiation::settled() const {
  auto waiting = [](State s) { return s == State::wantYes; };
  return std::none_of(local_.begin(), local_.end(), waiting) &&
         std::none_of(remote_.begin(), remote_.end(), waiting);
}

}  // namespace korvex::telnet
