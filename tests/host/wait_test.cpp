/*
 * Exercises waitFor, waitForAny and sleepUntil with pipes, a socket pair and raised signals, and
 * checks what ended each wait. Deadlines are points on the monotonic clock, not durations. A
 * signal recorded by the SignalWatch goes before ready input and stays pending, so later waits end
 * at once too. The waits for several descriptors also check the marks left in each Watched entry,
 * which every new wait has to set afresh.
 */
#include "host/wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/unique_fd.h"
#include "support/fossil_host_calls.h"
#include "support/pipes.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using support::Pipe;

// Far enough off that a wait which should end for another reason does not reach it by chance.
constexpr Millis kFar{60'000};

class WaitTest : public ::testing::Test {
 protected:
  // It has to exist before a test raises a signal, as the default action of SIGTERM or SIGINT
  // would end the test process.
  SignalWatch signals;
  Pipe pipe;
};

TEST_F(WaitTest, InputAlreadyThereEndsTheWaitAtOnce) {
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::ready);
}

TEST_F(WaitTest, InputThatArrivesLaterEndsTheWait) {
  // The byte may arrive before or during the wait, and both must give ready. The thread is joined
  // before the fixture's pipe goes away.
  std::thread writer([this] { (void)!write(pipe.writeEnd.get(), "x", 1); });
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::ready);
  writer.join();
  EXPECT_LT(monotonicNow(), deadline);
}

TEST_F(WaitTest, RoomToWriteIsReadyForOutput) {
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.writeEnd.get(), Awaited::output, signals, deadline), WaitEnd::ready);
}

TEST_F(WaitTest, TheOtherEndClosingIsAHangUp) {
  pipe.writeEnd.reset();
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::hungUp);
}

TEST_F(WaitTest, ADescriptorThatIsNotOpenIsAHangUpNotASpin) {
  // release() takes the number away from its owner, so that the fixture does not close it a second
  // time. poll reports such a descriptor at once on each call, so a loop that ignored this would
  // spin until the deadline.
  const int closed = pipe.readEnd.release();
  close(closed);
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(closed, Awaited::input, signals, deadline), WaitEnd::hungUp);
}

TEST_F(WaitTest, NothingReadySleepsToTheDeadlineWithoutSpinning) {
  // CPU time tells sleeping from spinning: the two waits last about 300 ms together, but may use
  // less than 100 ms of this thread's processor time.
  const Millis cpuBefore = threadCpuTime();
  const Millis deadline = monotonicNow() + Millis{200};
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::deadline);
  EXPECT_GE(monotonicNow(), deadline);
  // poll skips negative descriptors, so -1 makes this a plain sleep to the deadline, unlike the
  // closed descriptor above, which counts as a hang-up.
  EXPECT_EQ(waitFor(-1, Awaited::input, signals, monotonicNow() + Millis{100}), WaitEnd::deadline);
  EXPECT_LT(threadCpuTime() - cpuBefore, Millis{100});
}

TEST_F(WaitTest, ADeadlineAlreadyPassedLooksOnceAndReturns) {
  const Millis deadline = monotonicNow() - Millis{1};
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::deadline);
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  // The deadline has passed here as well, yet the byte is found: readiness is looked at before the
  // deadline is reported.
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::ready);
}

TEST_F(WaitTest, ASignalEndsTheWaitAndCheckRaisesIt) {
  // raise sends the signal to the thread that calls it, so the waiting thread cannot count on its
  // own poll being interrupted and has to be woken through the watch.
  std::thread sender([] { std::raise(SIGTERM); });
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::signal);
  sender.join();
  EXPECT_LT(monotonicNow(), deadline);
  // Stays empty if check() does not throw, and then the comparison at the end fails.
  std::optional<int> raised;
  try {
    signals.check();
  } catch (const RunInterrupted& interruption) {
    raised = interruption.signal;
  }
  EXPECT_EQ(raised, SIGTERM);
}

TEST_F(WaitTest, ASignalThatCameBeforeEndsEveryLaterWaitAtOnce) {
  std::raise(SIGINT);
  EXPECT_TRUE(signals.pending());
  // Input is ready as well, so the loop shows that the signal wins over it, and the second pass
  // that the first did not use it up.
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  for (int wait = 0; wait < 2; ++wait) {
    EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, monotonicNow() + kFar),
              WaitEnd::signal);
  }
  // waitFor reports a signal by its return value, whereas sleepUntil throws.
  EXPECT_THROW(sleepUntil(signals, monotonicNow() + kFar), RunInterrupted);
}

TEST_F(WaitTest, SleepUntilReturnsAtTheDeadline) {
  const Millis deadline = monotonicNow() + Millis{50};
  sleepUntil(signals, deadline);
  EXPECT_GE(monotonicNow(), deadline);
}

// --- A wait for several descriptors ---------------------------------------------------------

TEST_F(WaitTest, OfSeveralOnlyTheReadyOneIsMarked) {
  Pipe other;
  ASSERT_EQ(write(other.writeEnd.get(), "x", 1), 1);
  std::array<Watched, 2> watched{
      {{pipe.readEnd.get(), Awaited::input}, {other.readEnd.get(), Awaited::input}}};
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  EXPECT_FALSE(watched[0].ready);
  EXPECT_FALSE(watched[0].hungUp);
  EXPECT_TRUE(watched[1].ready);
  EXPECT_FALSE(watched[1].hungUp);
}

TEST_F(WaitTest, OneDescriptorWatchedForInputAndOutputTellsWhichIsReady) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  UniqueFd near(ends[0]);
  UniqueFd far(ends[1]);
  // The same descriptor stands in two entries, and each gets its own mark: an empty socket has
  // room to write but nothing to read, until the byte from the far end makes both ready.
  std::array<Watched, 2> watched{{{near.get(), Awaited::input}, {near.get(), Awaited::output}}};
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  EXPECT_FALSE(watched[0].ready);
  EXPECT_TRUE(watched[1].ready);
  ASSERT_EQ(write(far.get(), "x", 1), 1);
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  EXPECT_TRUE(watched[0].ready);
  EXPECT_TRUE(watched[1].ready);
}

TEST_F(WaitTest, OfSeveralTheOneThatHungUpIsMarked) {
  Pipe other;
  other.writeEnd.reset();
  std::array<Watched, 2> watched{
      {{pipe.readEnd.get(), Awaited::input}, {other.readEnd.get(), Awaited::input}}};
  // A hang-up ends this wait as ready, and only the entry's own mark tells it apart, while waitFor
  // returns hungUp directly.
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  EXPECT_FALSE(watched[0].hungUp);
  EXPECT_TRUE(watched[1].hungUp);
}

TEST_F(WaitTest, ALongListFindsItsLastDescriptor) {
  std::vector<Pipe> pipes(12);
  std::vector<Watched> watched;
  for (const Pipe& each : pipes) watched.push_back({each.readEnd.get(), Awaited::input});
  std::thread writer([&pipes] { (void)!write(pipes.back().writeEnd.get(), "x", 1); });
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  writer.join();
  // Stops before the last entry, the one that was written to.
  for (std::size_t i = 0; i + 1 < watched.size(); ++i) EXPECT_FALSE(watched[i].ready) << i;
  EXPECT_TRUE(watched.back().ready);
}

TEST_F(WaitTest, ADeadlineOrASignalClearsWhatAnEarlierWaitFound) {
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  // The entry with -1 never becomes ready and must not keep the wait from sleeping.
  std::array<Watched, 2> watched{{{pipe.readEnd.get(), Awaited::input}, {-1, Awaited::input}}};
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::ready);
  char byte = 0;
  // Takes the only byte out again, so that a ready mark after the next wait could only be left
  // over from the first.
  ASSERT_EQ(read(pipe.readEnd.get(), &byte, 1), 1);
  const Millis cpuBefore = threadCpuTime();
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + Millis{100}), WaitEnd::deadline);
  EXPECT_LT(threadCpuTime() - cpuBefore, Millis{50});
  EXPECT_FALSE(watched[0].ready);
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  std::raise(SIGTERM);
  EXPECT_EQ(waitForAny(watched, signals, monotonicNow() + kFar), WaitEnd::signal);
  // The byte is there again, but the signal ended the wait, so the entry stays unmarked.
  EXPECT_FALSE(watched[0].ready);
}

TEST_F(WaitTest, WithoutADeadlineOnlyASignalOrADescriptorEndsTheWait) {
  std::thread sender([] { std::raise(SIGINT); });
  std::array<Watched, 1> watched{{{pipe.readEnd.get(), Awaited::input}}};
  // Nothing is ever written to the pipe, so the signal from the other thread is the one thing that
  // can end this wait.
  EXPECT_EQ(waitForAny(watched, signals, noDeadline), WaitEnd::signal);
  sender.join();
}

}  // namespace
}  // namespace korvex
