/*
 * Keeps the outgoing bytes in one string with a sent prefix, and beside it the end offset and key
 * of each negotiation answer not yet fully taken. Queueing appends; taken() moves the prefix
 * forward and frees the keys of the answers it has passed; compact() then drops the prefix and
 * shifts the offsets with it.
 */
#include "telnet/wire_queue.h"

#include "telnet/telnet_codes.h"

namespace korvex::telnet {

namespace {

constexpr std::size_t kCommandSize = 3;
// A sent prefix at least this long is dropped once it is also half of what is held.
constexpr std::size_t kCompactAt = 4096;

bool isNegotiation(std::string_view command) {
  const auto verb = static_cast<Byte>(command[1]);
  return static_cast<Byte>(command[0]) == iac && verb >= willCode && verb <= dontCode;
}

// Gives each verb 256 keys, counted from willCode: the second verb with option 3 is 1 * 256 + 3 =
// 259. The command must have passed isNegotiation() first, or the key could leave the bitset's
// range.
std::size_t keyOf(std::string_view command) {
  return static_cast<std::size_t>(static_cast<Byte>(command[1]) - willCode) * 256 +
         static_cast<Byte>(command[2]);
}

}  // namespace

void WireQueue::queueAnswers(std::string_view answers) {
  while (answers.size() >= kCommandSize) {
    const std::string_view command = answers.substr(0, kCommandSize);
    answers.remove_prefix(kCommandSize);
    if (!isNegotiation(command)) {
      bytes_.append(command);
      continue;
    }
    const std::size_t key = keyOf(command);
    if (waitingAnswers_.test(key)) continue;
    waitingAnswers_.set(key);
    bytes_.append(command);
    answers_.push_back({bytes_.size(), key});
  }
  bytes_.append(answers);
}

void WireQueue::queueData(std::string_view escaped) {
  bytes_.append(escaped);
}

std::string_view WireQueue::waiting() const {
  return std::string_view(bytes_).substr(sent_);
}

void WireQueue::taken(std::size_t count) {
  sent_ += count;
  while (!answers_.empty() && answers_.front().end <= sent_) {
    waitingAnswers_.reset(answers_.front().key);
    answers_.pop_front();
  }
  compact();
}

void WireQueue::compact() {
  if (sent_ == bytes_.size()) {
    bytes_.clear();
    sent_ = 0;
    return;
  }
  // With 5000 of 12000 bytes sent the prefix stays, with 6000 it goes. An erase thus never moves
  // more bytes than it drops, which keeps the total cost linear.
  if (sent_ < kCompactAt || 2 * sent_ < bytes_.size()) return;
  bytes_.erase(0, sent_);
  for (Answer& answer : answers_) answer.end -= sent_;
  sent_ = 0;
}

}  // namespace korvex::telnet
