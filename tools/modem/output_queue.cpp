/*
 * Cuts replies into pieces and feeds them to the line with pauses between them and, when a baud
 * rate is set, no faster than that rate. push() starts the clock of a piece that enters an empty
 * queue, and writeDue() starts the next one's when it drops the front. The caller sleeps for
 * msUntilDue() and then calls writeDue(), taking every time from the same clock.
 */
#include "modem/output_queue.h"

#include <algorithm>

namespace korvex::modem {
namespace {

// How far a paced line may catch up after poll() woke late, so that pacing never bursts.
constexpr std::chrono::milliseconds pacingSlack{2};

}  // namespace

std::vector<Piece> planReply(std::string reply, const ReplyShape& shape) {
  bool hangUp = shape.hangupAfter && reply.size() >= *shape.hangupAfter;
  if (hangUp) reply.resize(*shape.hangupAfter);
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (std::size_t offset : shape.splitOffsets) {
    // Skips cuts that would leave an empty piece: for 10 bytes, offsets 0, 4, 4, 12 cut only at 4,
    // giving 4 and 6 bytes.
    if (offset <= start || offset >= reply.size()) continue;
    pieces.push_back({reply.substr(start, offset - start),
                      pieces.empty() ? std::chrono::milliseconds(0) : shape.delay});
    start = offset;
  }
  pieces.push_back(
      {reply.substr(start), pieces.empty() ? std::chrono::milliseconds(0) : shape.delay});
  if (hangUp) pieces.back().after = AfterPiece::hangUp;
  return pieces;
}

OutputQueue::OutputQueue(long baud) {
  // Counts ten bit times per byte: 9600 baud gives 1041666 ns.
  if (baud > 0) byteTime_ = std::chrono::nanoseconds(10'000'000'000LL / baud);
}

void OutputQueue::push(Piece piece, TimePoint now) {
  pieces_.push_back(std::move(piece));
  if (pieces_.size() == 1) startFront(now);
}

void OutputQueue::startFront(TimePoint now) {
  sentOfFront_ = 0;
  if (!pieces_.empty()) frontReadyAt_ = now + pieces_.front().gapBefore;
}

TimePoint OutputQueue::earliestWrite() const {
  // An empty piece puts nothing on the line, so only its gap holds it back.
  if (byteTime_.count() == 0 || pieces_.front().bytes.empty()) return frontReadyAt_;
  return std::max(frontReadyAt_, nextByteAt_);
}

bool OutputQueue::due(TimePoint now) const {
  return !pieces_.empty() && earliestWrite() <= now;
}

int OutputQueue::msUntilDue(TimePoint now) const {
  if (pieces_.empty()) return -1;
  auto wait = earliestWrite() - now;
  if (wait <= SteadyClock::duration::zero()) return 0;
  // Rounds up, since a wait of 0.3 ms cut to 0 would make poll() spin.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

OutputQueue::Progress OutputQueue::writeDue(const LineWrite& write, TimePoint now) {
  while (due(now)) {
    Piece& front = pieces_.front();
    std::size_t count = front.bytes.size() - sentOfFront_;
    if (count > 0) {
      if (byteTime_.count() > 0) {
        nextByteAt_ = std::max(nextByteAt_, now - pacingSlack);
        // The byte due at nextByteAt_ itself adds the one: 2 ms late at 9600 baud, 2000000 /
        // 1041666 + 1 allows 2 bytes.
        auto allowed = static_cast<std::size_t>((now - nextByteAt_) / byteTime_) + 1;
        count = std::min(count, allowed);
      }
      std::optional<std::size_t> written =
          write(std::string_view(front.bytes).substr(sentOfFront_, count));
      if (!written) return {AfterPiece::nothing, true};
      if (*written == 0) return {};
      sentOfFront_ += *written;
      nextByteAt_ += byteTime_ * static_cast<long>(*written);
      if (sentOfFront_ < front.bytes.size()) {
        // Unpaced, a short write means a full line; paced, due() decides whether to go on.
        if (byteTime_.count() == 0 && *written < count) return {};
        continue;
      }
    }
    AfterPiece action = front.after;
    pieces_.pop_front();
    startFront(now);
    if (action != AfterPiece::nothing) return {action, false};
  }
  return {};
}

}  // namespace korvex::modem
