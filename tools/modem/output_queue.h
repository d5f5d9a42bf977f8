#pragma once

// Everything the simulator has yet to send, as pieces with pauses between them, paced to a line
// speed when one is set. Written only when poll() says the descriptor takes bytes.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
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
  // Writes what is due without blocking; stops after a piece whose action is not `nothing`.
  Progress writeDue(int fd, TimePoint now);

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
