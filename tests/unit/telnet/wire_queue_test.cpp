#include "telnet/wire_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "telnet/option_negotiation.h"

namespace korvex::telnet {
namespace {

std::string dont(Byte option) {
  return negotiationBytes(Verb::dontOption, option);
}
std::string wont(Byte option) {
  return negotiationBytes(Verb::wontOption, option);
}

// Takes everything waiting, `step` bytes at a time.
std::string drain(WireQueue& wire, std::size_t step = 1 << 20) {
  std::string out;
  while (!wire.empty()) {
    const std::string_view next = wire.waiting().substr(0, step);
    out.append(next);
    wire.taken(next.size());
  }
  return out;
}

TEST(WireQueueTest, AFloodOfOneRefusalLeavesOneAnswerWaiting) {
  WireQueue wire;
  std::string flood;
  for (int i = 0; i < 10000; ++i) flood += dont(99) + wont(98);
  wire.queueAnswers(flood);
  wire.queueAnswers(flood);
  EXPECT_EQ(wire.waiting(), dont(99) + wont(98));
}

TEST(WireQueueTest, AnAnswerTakenInPartStillWaitsAndOnceGoneIsQueuedAgain) {
  WireQueue wire;
  wire.queueAnswers(dont(99));
  wire.taken(2);
  wire.queueAnswers(dont(99));
  EXPECT_EQ(wire.waiting(), dont(99).substr(2));
  wire.taken(1);
  EXPECT_TRUE(wire.empty());
  wire.queueAnswers(dont(99));
  EXPECT_EQ(wire.waiting(), dont(99));
}

TEST(WireQueueTest, KeepsTheOrderAndQueuesEveryPieceOfData) {
  WireQueue wire;
  wire.queueAnswers(dont(1));
  wire.queueData("AT\r\n");
  wire.queueData("AT\r\n");
  wire.queueAnswers(wont(5) + dont(1));
  EXPECT_EQ(drain(wire, 2), dont(1) + "AT\r\nAT\r\n" + wont(5));
}

TEST(WireQueueTest, EveryAnswerOfEveryOptionRepeatedHoldsAtMost3KiB) {
  WireQueue wire;
  std::string all;
  for (Verb verb : {Verb::willOption, Verb::wontOption, Verb::doOption, Verb::dontOption}) {
    for (int option = 0; option < 256; ++option) {
      all += negotiationBytes(verb, static_cast<Byte>(option));
    }
  }
  for (int round = 0; round < 50; ++round) wire.queueAnswers(all);
  EXPECT_EQ(wire.waiting().size(), 3072u);
  EXPECT_EQ(drain(wire), all);
}

// Whether `answer` waits in `queued` (three-byte answers from its start) once the first `sent`
// bytes are gone: whole or in part.
bool waitsIn(const std::string& queued, std::size_t sent, const std::string& answer) {
  for (std::size_t at = sent / 3 * 3; at < queued.size(); at += 3) {
    if (queued.compare(at, 3, answer) == 0) return true;
  }
  return false;
}

// The wire takes a byte at a time while new answers keep coming: each goes out whole and once,
// in order, however often the part already sent is dropped from the queue.
TEST(WireQueueTest, AnAnswerWaitingWhileTheWireTakesBytesGoesOutOnce) {
  WireQueue wire;
  std::string expected;
  std::string sent;
  for (int round = 0; round < 20000; ++round) {
    const std::string answer = dont(static_cast<Byte>(round * 7 % 256));
    if (!waitsIn(expected, sent.size(), answer)) expected += answer;
    wire.queueAnswers(answer);
    if (round % 2 == 0) {
      sent.append(wire.waiting().substr(0, 1));
      wire.taken(1);
    }
  }
  sent += drain(wire);
  EXPECT_EQ(sent.size(), expected.size());
  EXPECT_TRUE(sent == expected);
}

}  // namespace
}  // namespace korvex::telnet
