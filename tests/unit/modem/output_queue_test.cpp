/*
 * Checks how a modem's reply is cut into timed pieces and how a queue sends such pieces down a
 * line. planReply turns a reply and a shape into pieces, each with its bytes, the gap before it
 * and what happens after it. The queue takes pieces of the same kind through push and hands their
 * bytes to a callback in writeDue. Time is an argument of push, due, msUntilDue and writeDue, so
 * the tests move it by hand and never sleep.
 */
#include "modem/output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::modem {
namespace {

using std::chrono::milliseconds;

struct PlanCase {
  std::string name;
  ReplyShape shape;
  std::vector<std::string> pieces;
  // One gap for each piece, since whole vectors are compared; the first is 0 in the cases below.
  std::vector<int> gapsMs;
  bool hangsUp;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlanCase; without it a failing case would be printed as raw bytes.
void PrintTo(const PlanCase& test, std::ostream* out) {
  *out << test.name;
}

class PlanReplyTest : public testing::TestWithParam<PlanCase> {};

// Nine bytes, at offsets 0 to 8. The numbers in the cases below count into this text.
const std::string okReply = "AT\r\r\nOK\r\n";

TEST_P(PlanReplyTest, CutsTheReplyIntoItsPieces) {
  auto pieces = planReply(okReply, GetParam().shape);
  std::vector<std::string> bytes;
  std::vector<int> gaps;
  for (const auto& piece : pieces) {
    bytes.push_back(piece.bytes);
    gaps.push_back(static_cast<int>(piece.gapBefore.count()));
  }
  EXPECT_EQ(bytes, GetParam().pieces);
  EXPECT_EQ(gaps, GetParam().gapsMs);
  // Only the last piece may carry an action; a hang-up on an earlier one would lose the bytes
  // behind it.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].after, AfterPiece::nothing);
  }
  EXPECT_EQ(pieces.back().after, GetParam().hangsUp ? AfterPiece::hangUp : AfterPiece::nothing);
}

// A cut offset is the index of the next piece's first byte: 1, 4, 6 and 8 give bytes 0, 1-3, 4-5,
// 6-7 and 8. A cut at 0 or 9 would leave an empty piece, so of 0, 3, 9 and 40 only the 3 cuts. The
// last field of a shape is the number of bytes sent before the hang-up: 5 keeps five bytes, 9 the
// whole reply, and 10 is not reached, so the line stays up. With a hang-up at 4, the cut at 6
// falls away.
INSTANTIATE_TEST_SUITE_P(
    Modem, PlanReplyTest,
    testing::Values(
        PlanCase{"Whole", {}, {okReply}, {0}, false},
        PlanCase{"CutBetweenCrAndLfAndBetweenOAndK",
                 {{1, 4, 6, 8}, milliseconds(5), {}},
                 {"A", "T\r\r", "\nO", "K\r", "\n"},
                 {0, 5, 5, 5, 5},
                 false},
        PlanCase{"OffsetsAtTheEdgesAndBeyondAreIgnored",
                 {{0, 3, 9, 40}, milliseconds(7), {}},
                 {"AT\r", "\r\nOK\r\n"},
                 {0, 7},
                 false},
        PlanCase{"HangUpCutsTheReply", {{}, milliseconds(0), 5}, {"AT\r\r\n"}, {0}, true},
        PlanCase{"HangUpAtTheVeryEnd", {{}, milliseconds(0), 9}, {okReply}, {0}, true},
        PlanCase{"ALongerReplyThanTheReplyHangsNothingUp",
                 {{}, milliseconds(0), 10},
                 {okReply},
                 {0},
                 false},
        PlanCase{"HangUpWithPieces", {{2, 6}, milliseconds(3), 4}, {"AT", "\r\r"}, {0, 3}, true}),
    [](const auto& tested) { return tested.param.name; });

// A line that takes at most `room` bytes a call until it is given more, and can go away.
class FakeLine {
 public:
  LineWrite writer() {
    // Captures this, so the FakeLine must outlive the callback. nullopt says that the peer is
    // gone, while 0 says that the line is full for now.
    return [this](std::string_view bytes) -> std::optional<std::size_t> {
      if (gone) return std::nullopt;
      std::size_t taken = std::min(bytes.size(), room);
      received.append(bytes.substr(0, taken));
      room -= taken;
      ++calls;
      return taken;
    };
  }

  std::string received;
  // -1 becomes the largest value of the unsigned type, so the line takes everything unless a test
  // sets a limit.
  std::size_t room = static_cast<std::size_t>(-1);
  bool gone = false;
  int calls = 0;
};

const TimePoint start = SteadyClock::time_point() + std::chrono::hours(1);

TEST(OutputQueueTest, UnpacedPiecesGoOutWholeAfterTheirGaps) {
  OutputQueue queue(0);
  FakeLine line;
  // -1 stands for an empty queue, as opposed to 0, which means that a piece is due now.
  EXPECT_EQ(queue.msUntilDue(start), -1);
  EXPECT_FALSE(queue.due(start));
  queue.push({"first", milliseconds(0), AfterPiece::nothing}, start);
  queue.push({"second", milliseconds(30), AfterPiece::nothing}, start);
  EXPECT_EQ(queue.msUntilDue(start), 0);
  queue.writeDue(line.writer(), start);
  EXPECT_EQ(line.received, "first");
  EXPECT_EQ(queue.msUntilDue(start), 30) << "the gap counts from the end of the piece before";
  queue.writeDue(line.writer(), start + milliseconds(29));
  EXPECT_EQ(line.received, "first");
  queue.writeDue(line.writer(), start + milliseconds(30));
  EXPECT_EQ(line.received, "firstsecond");
  EXPECT_TRUE(queue.empty());
}

TEST(OutputQueueTest, AFullLineKeepsTheRestForTheNextWrite) {
  OutputQueue queue(0);
  FakeLine line;
  line.room = 3;
  queue.push({"abcdefgh", milliseconds(0), AfterPiece::nothing}, start);
  queue.writeDue(line.writer(), start);
  EXPECT_EQ(line.received, "abc");
  // Five bytes of the piece are left, so the queue stays due at once.
  EXPECT_TRUE(queue.due(start));
  line.room = 100;
  queue.writeDue(line.writer(), start);
  EXPECT_EQ(line.received, "abcdefgh");
  EXPECT_TRUE(queue.empty());
}

TEST(OutputQueueTest, WritingStopsAfterAPieceWithAnAction) {
  OutputQueue queue(0);
  FakeLine line;
  queue.push({"cut", milliseconds(0), AfterPiece::hangUp}, start);
  // Has no gap and would be due now, yet it has to wait: the caller must act on the hang-up first.
  queue.push({"never", milliseconds(0), AfterPiece::nothing}, start);
  auto progress = queue.writeDue(line.writer(), start);
  EXPECT_EQ(progress.action, AfterPiece::hangUp);
  EXPECT_EQ(line.received, "cut");

  OutputQueue last(0);
  // A piece without bytes still reports its action.
  last.push({{}, milliseconds(0), AfterPiece::finish}, start);
  EXPECT_EQ(last.writeDue(line.writer(), start).action, AfterPiece::finish);
}

TEST(OutputQueueTest, APeerThatWentIsReported) {
  OutputQueue queue(0);
  FakeLine line;
  line.gone = true;
  queue.push({"x", milliseconds(0), AfterPiece::nothing}, start);
  EXPECT_TRUE(queue.writeDue(line.writer(), start).peerGone);
}

// 9600 bits per second at 10 bits a character: 960 characters a second.
TEST(OutputQueueTest, PacingNeverRunsAheadOfTheLineSpeed) {
  OutputQueue queue(9600);
  FakeLine line;
  // 480 characters at 960 a second take 0.5 s, which the bounds at the end enclose.
  const std::string reply(480, 'r');
  queue.push({reply, milliseconds(0), AfterPiece::nothing}, start);
  TimePoint now = start;
  int wakeUps = 0;
  while (!queue.empty() && wakeUps < 10000) {
    queue.writeDue(line.writer(), now);
    // The bound at the start is 0.002 * 960 + 1 = 2.92, so at most two bytes; after 0.1 s it is
    // 98.92.
    auto elapsed = std::chrono::duration<double>(now - start).count();
    // Two milliseconds of catching up are allowed after a late wake-up.
    EXPECT_LE(static_cast<double>(line.received.size()), (elapsed + 0.002) * 960 + 1)
        << "after " << elapsed << " s";
    if (queue.empty()) break;
    int wait = queue.msUntilDue(now);
    EXPECT_GE(wait, 0);
    // At least 1 ms, so that the simulated time moves on even when the queue answers 0.
    now += milliseconds(std::max(wait, 1));
    ++wakeUps;
  }
  EXPECT_EQ(line.received, reply);
  auto took = std::chrono::duration<double>(now - start).count();
  EXPECT_GT(took, 0.48);
  EXPECT_LT(took, 0.55);
}

TEST(OutputQueueTest, APacedLineThatWokeLateCatchesUpOnlyALittle) {
  OutputQueue queue(9600);
  FakeLine line;
  queue.push({std::string(100, 'x'), milliseconds(0), AfterPiece::nothing}, start);
  queue.writeDue(line.writer(), start);
  std::size_t first = line.received.size();
  // In 50 ms the line could have carried 48 characters, but the time slept through is not made up
  // for.
  queue.writeDue(line.writer(), start + milliseconds(50));
  EXPECT_LE(line.received.size() - first, 3u) << "no burst after a long sleep";
}

}  // namespace
}  // namespace korvex::modem
