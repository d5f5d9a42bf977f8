#pragma once

// The bytes waiting for the wire on one end of a telnet connection: answers to the peer's
// negotiation and this end's escaped data, in the order they were queued. A peer that keeps
// asking for what this end refuses and never reads would make the answers pile up without end;
// so an answer that is still waiting, whole or in part, is not queued again. At most one of each
// negotiation command (four verbs for each of 256 options) waits, and the answers never hold
// more than 3 KiB, however long the peer goes on. Every call takes time linear in its input.

#include <bitset>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace korvex::telnet {

class WireQueue {
 public:
  // The answers to the peer's requests, a run of three-byte negotiation commands; those that
  // already wait are dropped.
  void queueAnswers(std::string_view answers);
  // This end's data, already escaped for the wire.
  void queueData(std::string_view escaped);

  // What is still to go, from its first byte not yet taken.
  std::string_view waiting() const;
  // The wire took the first `count` bytes of waiting().
  void taken(std::size_t count);
  bool empty() const { return sent_ == bytes_.size(); }

 private:
  struct Answer {
    std::size_t end;  // in bytes_, just past its last byte
    std::size_t key;
  };

  void compact();

  std::string bytes_;
  std::size_t sent_ = 0;
  std::deque<Answer> answers_;  // those waiting, in the order of their ends
  std::bitset<std::size_t{4} * 256> waitingAnswers_;
};

}  // namespace korvex::telnet
