/*
 * Drives HeldOutput against a scripted channel and a fake clock, so that waits take no real time.
 * Sending only collects bytes; a flush writes them and waits for room when the channel takes
 * nothing, while sendWhatGoes writes without waiting and keeps the rest. The waits of all flushes
 * share one bound of five seconds. A time-out, a failed write or a closed output starts dropping,
 * after which later flushes write nothing; a signal only ends the waiting.
 */
#include "console/held_output.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace korvex {
namespace {

using Readiness = OutputChannel::Readiness;

// Standard output as the test scripts it: how much each write takes (all when the script is
// empty), and how each wait for room ends and how long it takes on the fake clock (the whole
// limit for a time-out).
struct ScriptedChannel : OutputChannel {
  explicit ScriptedChannel(support::FakeClock& fakeClock) : clock(fakeClock) {}

  // A missing number in the script is a failed write, and 0 is an output without room at the
  // moment. A number above the size offered takes everything. Failed writes are counted too, so a
  // test can prove that no write was even tried.
  std::optional<std::size_t> writeSome(std::string_view bytes) override {
    ++writes;
    std::size_t take = bytes.size();
    if (!takes.empty()) {
      if (!takes.front()) {
        takes.pop_front();
        return std::nullopt;
      }
      take = std::min(take, *takes.front());
      takes.pop_front();
    }
    written.append(bytes.substr(0, take));
    return take;
  }

  // A scripted wait longer than the limit is cut to it and becomes a time-out: 3000 ms under a
  // limit of 2000 moves the clock by 2000. With no script left, the whole limit passes. The limits
  // are kept so that tests can see how much of the bound was left.
  Readiness waitWritable(Millis limit) override {
    waitLimits.push_back(limit);
    if (waits.empty()) {
      clock.advance(limit);
      return Readiness::timedOut;
    }
    auto [after, readiness] = waits.front();
    waits.pop_front();
    clock.advance(std::min(after, limit));
    return after > limit ? Readiness::timedOut : readiness;
  }

  support::FakeClock& clock;
  std::deque<std::optional<std::size_t>> takes;
  std::deque<std::pair<Millis, Readiness>> waits;
  std::string written;
  int writes = 0;
  std::vector<Millis> waitLimits;
};

// The order of the members matters: the channel refers to the clock, and the output refers to
// both.
struct HeldOutputTest : testing::Test {
  support::FakeClock clock;
  ScriptedChannel channel{clock};
  HeldOutput output{channel, clock};
};

TEST_F(HeldOutputTest, HoldsEverythingUntilTheFlushAndSendsItInOneWrite) {
  for (int line = 0; line < 10000; ++line) output.send("x\r\n");
  EXPECT_EQ(channel.writes, 0);
  output.flush();
  EXPECT_EQ(channel.writes, 1);
  EXPECT_EQ(channel.written.size(), 30000u);
  EXPECT_EQ(output.held(), 0u);
  output.flush();
  EXPECT_EQ(channel.writes, 1) << "nothing held, nothing written";
}

TEST_F(HeldOutputTest, WaitsForRoomAndSendsTheRestInOrder) {
  // The writes take "abcd", nothing, "efg" and nothing. Both empty writes lead to a wait, 100 ms
  // and then 200 ms, and with the script used up the last write takes "hij".
  channel.takes = {4, 0, 3, 0};
  channel.waits = {{Millis(100), Readiness::writable}, {Millis(200), Readiness::writable}};
  output.send("abcdefghij");
  output.flush();
  EXPECT_EQ(channel.written, "abcdefghij");
  EXPECT_EQ(output.waited(), Millis(300));
  EXPECT_FALSE(output.dropping());
}

TEST_F(HeldOutputTest, AnOutputThatTakesNothingHoldsTheRunFiveSecondsInAllThenIsDropped) {
  // The first write takes "fi" and the next nothing, which starts the 3 s wait. The write after it
  // takes nothing again, and since no wait is scripted any more, the second one runs to its limit.
  channel.takes = {2, 0, 0, 0};
  channel.waits = {{Millis(3000), Readiness::writable}};
  output.send("first");
  output.flush();
  EXPECT_EQ(output.waited(), Millis(5000)) << "3 s, then the 2 s left of the bound";
  EXPECT_EQ(channel.waitLimits, (std::vector<Millis>{Millis(5000), Millis(2000)}));
  EXPECT_TRUE(output.dropping());
  EXPECT_EQ(channel.written, "fi");

  const int writes = channel.writes;
  output.send("second");
  output.flush();
  EXPECT_EQ(channel.writes, writes) << "the rest of the screen is dropped";
  EXPECT_EQ(output.waited(), Millis(5000));
}

TEST_F(HeldOutputTest, TheBoundCountsTheWaitsOfAllFlushes) {
  // The first flush waits 4 s and then gets its five bytes out. That success does not renew the
  // bound, so the second flush has only 1 s left before it times out.
  channel.takes = {0, 5, 0, 0};
  channel.waits = {{Millis(4000), Readiness::writable}};
  output.send("first");
  output.flush();
  EXPECT_EQ(channel.written, "first");
  output.send("second");
  output.flush();
  EXPECT_EQ(channel.waitLimits, (std::vector<Millis>{Millis(5000), Millis(1000)}));
  EXPECT_EQ(clock.elapsed(), Millis(5000));
  EXPECT_TRUE(output.dropping());
}

TEST_F(HeldOutputTest, ASignalEndsTheWaitAtOnceAndNothingWaitsAfterIt) {
  // An interruption is not a time-out: dropping stays off and later output still gets its writes,
  // but a write that takes nothing is no longer followed by a wait.
  channel.takes = {0, 0, 3, 0};
  channel.waits = {{Millis(700), Readiness::interrupted}};
  output.send("blocked");
  output.flush();
  EXPECT_TRUE(output.interrupted());
  EXPECT_EQ(clock.elapsed(), Millis(700));
  EXPECT_EQ(channel.written, "") << "the rest of that flush is dropped";

  output.send(" Fatal error");
  output.flush();
  EXPECT_EQ(channel.written, " Fa") << "what the output takes at once still goes out";
  EXPECT_EQ(channel.waitLimits.size(), 1u) << "never waited for again";
  EXPECT_EQ(clock.elapsed(), Millis(700));
  EXPECT_FALSE(output.dropping());
}

// A stop inside the wait gives the terminal back: the console sends its restoring bytes and
// flushes them before the process stops.
struct StoppingChannel : ScriptedChannel {
  using ScriptedChannel::ScriptedChannel;
  // Runs while the outer flush is still waiting, so HeldOutput is entered again in the middle of
  // its own work. The flag is set before the nested calls, which keeps the text from being sent a
  // second time by a later wait.
  Readiness waitWritable(Millis limit) override {
    if (output != nullptr && !stopped) {
      stopped = true;
      output->send("<given back>");
      output->sendWhatGoes();
    }
    return ScriptedChannel::waitWritable(limit);
  }
  // Set after construction, because HeldOutput needs the channel to exist first; while it is null
  // the channel behaves like its base.
  HeldOutput* output = nullptr;
  bool stopped = false;
};

TEST(HeldOutputStopTest, OutputSentFromInsideAFlushsWaitGoesOnWhereItStoodAndNothingTwice) {
  support::FakeClock clock;
  StoppingChannel channel(clock);
  HeldOutput output(channel, clock);
  channel.output = &output;
  // The first write takes "scr" and the second nothing, which starts the wait. The write made
  // inside the wait takes nothing either, so "een" and the inserted text go out together once the
  // wait is over.
  channel.takes = {3, 0, 0};
  channel.waits = {{Millis(10), Readiness::writable}, {Millis(10), Readiness::writable}};
  output.send("screen");
  output.flush();
  EXPECT_EQ(channel.written, "screen<given back>");
  output.send(" more");
  output.flush();
  EXPECT_EQ(channel.written, "screen<given back> more");
}

TEST_F(HeldOutputTest, WhatDoesNotGoAtOnceWaitsForTheNextFlushWithoutAnyWait) {
  // The write takes "ab", the next one nothing, and sendWhatGoes gives up there. The four bytes
  // left stay in front of "gh", which keeps the order for the flush.
  channel.takes = {2, 0};
  output.send("abcdef");
  output.sendWhatGoes();
  EXPECT_EQ(channel.written, "ab");
  EXPECT_EQ(output.held(), 4u);
  EXPECT_TRUE(channel.waitLimits.empty());
  output.send("gh");
  output.flush();
  EXPECT_EQ(channel.written, "abcdefgh");
}

TEST_F(HeldOutputTest, AFailedOrClosedOutputLosesTheScreenButNeverTheRun) {
  struct Case {
    std::deque<std::optional<std::size_t>> takes;
    std::deque<std::pair<Millis, Readiness>> waits;
  };
  // The first case fails in the write itself; the second takes nothing and learns during the wait
  // that the output is closed.
  const Case cases[] = {
      {{std::nullopt}, {}},
      {{0}, {{Millis(10), Readiness::closed}}},
  };
  for (const Case& test : cases) {
    // Each case needs its own clock, channel and output, because dropping would carry over from
    // the case before.
    support::FakeClock caseClock;
    ScriptedChannel caseChannel(caseClock);
    caseChannel.takes = test.takes;
    caseChannel.waits = test.waits;
    HeldOutput caseOutput(caseChannel, caseClock);
    caseOutput.send("lost");
    caseOutput.flush();
    EXPECT_TRUE(caseOutput.dropping());
    const int writes = caseChannel.writes;
    caseOutput.send("more");
    caseOutput.flush();
    EXPECT_EQ(caseChannel.writes, writes);
  }
}

}  // namespace
}  // namespace korvex
