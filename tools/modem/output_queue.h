#pragma once

// Everything the simulator has yet to send, as pieces with pauses between them, paced to a line
// speed when one is set. Pure logic: the caller says what time it is and hands in the write.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::modem {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

enum class AfterPiece { nothing, hangUp, finish };

struct Piece {
  std::string bytes;
  std::chrono::milliseconds gapBefore{0};
  AfterPiece after = AfterPiece::nothing;
};

struct ReplyShape {
  std::vector<std::size_t> splitOffsets;  // ascending
  std::chrono::milliseconds delay{0};
  std::optional<std::size_t> hangupAfter;
};

// Cuts a reply into its pieces. A reply that reaches the hang-up count is cut off there and its
// last piece hangs up.
std::vector<Piece> planReply(std::string reply, const ReplyShape& shape);

// Puts what the line takes now of `bytes` on it: the count taken (0 when it takes nothing now),
// or nothing when the peer has gone.
using LineWrite = std::function<std::optional<std::size_t>(std::string_view bytes)>;

class OutputQueue {
 public:
  // baud 0: unpaced.
  explicit OutputQueue(long baud);

  void push(Piece piece, TimePoint now);
  bool empty() const { return pieces_.empty(); }
  // Whether bytes may be written now, so that poll() should wait for room.
  bool due(TimePoint now) const;
  // poll()'s time-out until bytes become due: -1 when nothing is queued.
  int msUntilDue(TimePoint now) const;

  struct Progress {
    AfterPiece action = AfterPiece::nothing;
    bool peerGone = false;
  };
  // Writes what is due; stops when the line is full, and after a piece whose action is not
  // `nothing`.
  Progress writeDue(const LineWrite& write, TimePoint now);

 private:
  void startFront(TimePoint now);
  TimePoint earliestWrite() const;

  std::deque<Piece> pieces_;
  std::size_t sentOfFront_ = 0;
  TimePoint frontReadyAt_{};
  std::chrono::nanoseconds byteTime_{0};
  TimePoint nextByteAt_{};
};

}  // namespace korvex::modem
