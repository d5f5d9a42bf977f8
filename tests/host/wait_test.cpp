#include "host/wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <thread>

#include "host/process/posix_clock.h"
#include "host/unique_fd.h"
#include "support/fossil_host_calls.h"
#include "text/run_error.h"

namespace korvex {
namespace {

constexpr Millis kFar{60'000};

struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
  }
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

class WaitTest : public ::testing::Test {
 protected:
  SignalWatch signals;
  Pipe pipe;
};

TEST_F(WaitTest, InputAlreadyThereEndsTheWaitAtOnce) {
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::ready);
}

TEST_F(WaitTest, InputThatArrivesLaterEndsTheWait) {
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
  const int closed = pipe.readEnd.release();
  close(closed);
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(closed, Awaited::input, signals, deadline), WaitEnd::hungUp);
}

TEST_F(WaitTest, NothingReadySleepsToTheDeadlineWithoutSpinning) {
  const Millis cpuBefore = threadCpuTime();
  const Millis deadline = monotonicNow() + Millis{200};
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::deadline);
  EXPECT_GE(monotonicNow(), deadline);
  EXPECT_EQ(waitFor(-1, Awaited::input, signals, monotonicNow() + Millis{100}), WaitEnd::deadline);
  EXPECT_LT(threadCpuTime() - cpuBefore, Millis{100});
}

TEST_F(WaitTest, ADeadlineAlreadyPassedLooksOnceAndReturns) {
  const Millis deadline = monotonicNow() - Millis{1};
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::deadline);
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::ready);
}

TEST_F(WaitTest, ASignalEndsTheWaitAndCheckRaisesIt) {
  std::thread sender([] { std::raise(SIGTERM); });
  const Millis deadline = monotonicNow() + kFar;
  EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, deadline), WaitEnd::signal);
  sender.join();
  EXPECT_LT(monotonicNow(), deadline);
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
  ASSERT_EQ(write(pipe.writeEnd.get(), "x", 1), 1);
  for (int wait = 0; wait < 2; ++wait) {
    EXPECT_EQ(waitFor(pipe.readEnd.get(), Awaited::input, signals, monotonicNow() + kFar),
              WaitEnd::signal);
  }
  EXPECT_THROW(sleepUntil(signals, monotonicNow() + kFar), RunInterrupted);
}

TEST_F(WaitTest, SleepUntilReturnsAtTheDeadline) {
  const Millis deadline = monotonicNow() + Millis{50};
  sleepUntil(signals, deadline);
  EXPECT_GE(monotonicNow(), deadline);
}

}  // namespace
}  // namespace korvex
